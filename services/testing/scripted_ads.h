#pragma once
// Test double of the ads service. Each kind of ad follows a script (a load
// succeeds, fails or waits; a show completes, is closed early, fails or
// waits), the reward amount is whatever the test sets (2.9, say), and every
// call is recorded. Events arrive on the double's own worker thread, as with
// the real service; Settle() waits until they have all been delivered.
//
// Scripts are read when a load or show is asked for, so a test sets them
// first. With Load::Hold a load waits for ReleaseLoads(); with Show::Hold a
// shown ad stays up until FinishShows().
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/ads.h"

namespace services::ads {

class AdsWorker;

class ScriptedAds final : public AdsService {
 public:
  enum class Load { Succeed, Fail, Hold };
  enum class Show { Complete, CloseEarly, Fail, Hold };

  explicit ScriptedAds(MainThreadExecutor executor);
  ~ScriptedAds() override;

  // --- script ---
  void SetLoad(AdKind kind, Load outcome);
  void SetShow(AdKind kind, Show outcome);
  void SetRewardAmount(double amount);
  // Keeps initialisation from completing until CompleteInitialization().
  void HoldInitialization(bool hold);
  void CompleteInitialization();
  // Completes the held loads, in the order they were asked for.
  void ReleaseLoads(bool succeed = true);
  // Ends the held shows: a rewarded kind first grants its reward when `earned`.
  void FinishShows(bool earned = true);
  // Waits until every event due so far has been delivered. Not from an event.
  void Settle();
  size_t pending() const;

  // --- record ---
  // One line per call, e.g. "CreateRewardedAd rewarded-unit", "Show rewarded video".
  std::vector<std::string> Calls() const;
  std::vector<AdRequest> Requests() const;
  std::optional<RequestConfiguration> configuration() const;
  std::optional<bool> pauseOnBackground() const;
  void ClearCalls();

  // --- the service ---
  void SetiOSAppPauseOnBackground(bool pause) override;
  void SetRequestConfiguration(const RequestConfiguration& configuration) override;
  void Initialize(std::function<void(const InitializationStatus&)> onComplete) override;
  std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) override;
  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
  void LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                  RewardedInterstitialLoadCallback onLoaded) override;
  void OpenMediationTestSuite() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace services::ads
