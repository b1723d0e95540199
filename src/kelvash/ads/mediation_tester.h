#pragma once
// A developers' button that opens the ads service's mediation test suite.
// Outside the editor and development builds it switches its object off.
#include "engine/object.h"

namespace kelvash::ads {

class MediationTester : public engine::Component {
 public:
  void Awake() override;
  void RunMediationTest();
};

}  // namespace kelvash::ads
