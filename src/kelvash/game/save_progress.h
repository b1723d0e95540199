#pragma once
// Saving from play: a failed write is the save store's to report (it logs it
// and keeps the previous file); play goes on either way.
namespace kelvash::game {
void SaveProgress(bool raiseEvent);
}
