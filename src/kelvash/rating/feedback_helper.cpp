/*
 * Shows one of three panels according to the rating answer in the save record. Start restores the
 * panel of an earlier answer or asks the question. SetEnjoyed stores and saves the answer first,
 * then swaps the panels and reports to analytics and the event channel.
 */
#include "kelvash/rating/feedback_helper.h"

#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/serialization/save_manager.h"

namespace {
void Show(const engine::Ref<engine::GameObject>& panel, bool on) {
  if (auto* p = panel.get()) p->SetActive(on);
}
}  // namespace

void FeedbackHelper::HideAll() {
  Show(questionPanel, false);
  Show(feedbackPanel, false);
  Show(thanksPanel, false);
}

void FeedbackHelper::Start() {
  if (auto* saves = kelvash::serialization::SaveManager::Instance()) save = saves->GetSavedData();
  HideAll();
  const auto* rate = save && save->rateData ? save->rateData.get() : nullptr;
  // No record, no rating data and an unanswered question all count as not asked yet.
  if (!rate || !rate->interacted)
    Show(questionPanel, true);
  else
    Show(rate->enjoyed ? thanksPanel : feedbackPanel, true);
}

void FeedbackHelper::SetEnjoyed(bool enjoyed) {
  auto* saves = kelvash::serialization::SaveManager::Instance();
  // Start may have found no save manager or no record, so the record is fetched again before the
  // answer is stored.
  if (!save && saves) save = saves->GetSavedData();
  if (save) {
    if (!save->rateData) save->rateData = std::make_shared<kelvash::serialization::RatingSaveData>();
    save->rateData->interacted = true;
    save->rateData->enjoyed = enjoyed;
    // A failure is logged by the store; the answer stays in the record and
    // the panels move on.
    if (saves) static_cast<void>(saves->SaveGame(true));
  }
  HideAll();
  if (auto* analytics = kelvash::firebase::AnalyticsManager::Instance())
    analytics->LogEvent(enjoyed ? "enjoyed_yes" : "enjoyed_no");
  Show(enjoyed ? thanksPanel : feedbackPanel, true);
  if (feedbackDoneEvent) feedbackDoneEvent->Raise(true);
}
