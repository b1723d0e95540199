#pragma once
// The dialogs that services draw over the game (login, rating, the test
// store, the house ads) in the game's palette and shapes, with their texts
// from the game's translation tables. The scene builder sets this up.

namespace app {

void InstallServiceDialogLook();

}  // namespace app
