#pragma once
// Puts the current level's picture into the game scene's images: from the
// game's own pictures when it is one of them, else downloaded from the
// backend's file storage, else from the folder named by remote
// configuration. The loader label stays up until a picture is shown and
// turns into an error message when a download fails.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/core/game_events.h"
#include "services/file_storage.h"
#include "services/image_download.h"

class ImageLoader : public engine::Component {
 public:
  std::string TypeName() const override { return "ImageLoader"; }

  static constexpr const char* kLocalFolder = "Assets/Texture/Levels/";
  static constexpr const char* kStorageFolder = "/1024x512/";
  static constexpr const char* kFolderKey = "image_api_folder";
  static constexpr const char* kDownloadError = "Unable to download level image. Please check you internet connexion";

  void Start() override;
  void OnDestroy() override;

  // Authored.
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData;
  engine::Ref<engine::Text> loaderTxt;
  std::vector<engine::Ref<engine::Image>> imgs;

  // The outside services, set by the scene's author. `imageApiFolder` reads
  // the remote configuration's text value of kFolderKey.
  std::shared_ptr<services::FileStorage> storage;
  std::shared_ptr<services::ImageDownloader> downloader;
  std::function<std::string()> imageApiFolder;

  // The local load, held until the loader goes.
  engine::AssetHandle<engine::Sprite> opHandle;

  // The address every image was asked to download (empty while none).
  const std::string& downloadUrl() const { return downloadUrl_; }

 private:
  void OnLocalLoaded(const std::string& name);
  void SetImage(const std::string& url);
  void ShowLoader(bool visible);
  bool Alive() const { return !IsDestroyed(); }

  std::string downloadUrl_;
};
