/*
 * Awake settles by build kind whether the object stays active; RunMediationTest makes no check
 * itself and calls the ads service directly.
 */
#include "kelvash/ads/mediation_tester.h"

#include "engine/application.h"
#include "engine/world.h"
#include "services/ads.h"

namespace kelvash::ads {

void MediationTester::Awake() {
  const auto& app = world().application();
  if (!app.isEditor() && !app.isDevelopmentBuild()) gameObject()->SetActive(false);
}

void MediationTester::RunMediationTest() { services::ads::Ads()->OpenMediationTestSuite(); }

}  // namespace kelvash::ads
