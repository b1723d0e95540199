/*
 * Shows a level's picture by trying a bundled sprite first and a download second. Start begins the
 * bundled load, and OnLocalLoaded either hands the sprite to the images or works out a web address
 * for SetImage. The answers come back later, so the storage and download callbacks check that the
 * component still lives before they touch it.
 */
#include "kelvash/game/image_loader.h"

#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/game/game_data.h"

void ImageLoader::Start() {
  const auto& data = levelData ? levelData->Value() : nullptr;
  if (!data) {
    engine::Log::Error("ImageLoader: no level to show the picture of");
    return;
  }
  const std::string name = data->image;
  opHandle = world().assets().Load<engine::Sprite>(kLocalFolder + name);
  opHandle.OnCompleted(*this, [this, name](const engine::AssetHandle<engine::Sprite>&) { OnLocalLoaded(name); });
}

void ImageLoader::OnDestroy() { opHandle.Release(); }

void ImageLoader::OnLocalLoaded(const std::string& name) {
  if (opHandle.Status() == engine::AsyncStatus::Succeeded) {
    auto sprite = opHandle.Result();
    for (auto& ref : imgs)
      if (auto* image = ref.get()) image->sprite = sprite;
    ShowLoader(false);
    return;
  }
  const std::string path = kStorageFolder + name;
  // The folder is read only when this runs, so the configuration is asked at the moment the
  // fallback is needed.
  auto fallback = [this, path] { return (imageApiFolder ? imageApiFolder() : std::string()) + path; };
  if (!storage) {
    SetImage(fallback());
    return;
  }
  std::weak_ptr<Component> self = weak_from_this();
  storage->GetDownloadUrl(path, [this, self, fallback](const services::DownloadUrlResult& r) {
    // The lock keeps the component in memory until the callback ends; Alive also turns away one
    // that is destroyed but still referenced.
    auto keep = self.lock();
    if (!keep || !Alive()) return;
    if (!r.ok()) {
      SetImage(fallback());
      return;
    }
    engine::Log::Info(r.url);
    SetImage(r.url);
  });
}

void ImageLoader::SetImage(const std::string& url) {
  downloadUrl_ = url;
  std::weak_ptr<Component> self = weak_from_this();
  auto failed = [this, self](const std::string& error) {
    auto keep = self.lock();
    if (!keep || !Alive()) return;
    engine::Log::Error("Level picture: " + error);
    ShowLoader(true);
    if (auto* text = loaderTxt.get()) text->text = kDownloadError;
  };
  if (!downloader) {
    failed("no image downloader");
    return;
  }
  // Every image asks for its own copy; nothing is kept on the device.
  for (auto& ref : imgs) {
    // Each image is held weakly, so a pending download does not keep it alive; an empty reference
    // gives an empty target and the sprite step is skipped.
    std::weak_ptr<engine::Image> target = ref.get() ? std::static_pointer_cast<engine::Image>(ref.get()->shared_from_this())
                                                    : std::weak_ptr<engine::Image>();
    downloader->Download(
        url,
        [this, self, target](const services::DownloadedImage& picture) {
          auto keep = self.lock();
          if (!keep || !Alive()) return;
          if (auto image = target.lock(); image && !image->IsDestroyed()) {
            auto sprite = std::make_shared<engine::Sprite>();
            // Keeps what follows the last slash, so "a/b/cat.png" gives "cat.png". Without a slash
            // npos + 1 wraps to 0 and the whole address is the name.
            sprite->name = picture.url.substr(picture.url.find_last_of('/') + 1);
            sprite->address = picture.url;
            sprite->bytes = picture.bytes;
            image->sprite = sprite;
          }
          ShowLoader(false);
        },
        failed);
  }
}

void ImageLoader::ShowLoader(bool visible) {
  if (auto* text = loaderTxt.get()) text->gameObject()->SetActive(visible);
}
