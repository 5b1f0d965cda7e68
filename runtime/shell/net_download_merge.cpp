// The start-up step that applies downloads aimed at "_NetDownloadData": their files replace the data folder's.
#include "platform/include/win_folder.h"
#include "runtime/services/file_helpers.h"
#include "runtime/services/text_encoding.h"
#include "runtime/shell/net_download.h"
#include "runtime/shell/net_download_services.h"

void MergeNetDownloadFolder() {
  // Paths stay UTF-8: the platform's file functions take UTF-8 names, so no code-page step is needed here.
  std::string dataFolder = NetDownloadServiceTable().dataFolderPath;
  std::string folder = dataFolder + "_NetDownloadData";
  if (!win::PathIsDirectoryW(Utf8ToWide(folder.c_str()))) return;
  std::string target = dataFolder;
  while (target.size() > 1 && (target.back() == '/' || target.back() == '\\')) target.pop_back();
  MoveFolderContents(folder, target);
  win::RemoveDirectoryA(folder.c_str());  // removed only when the move emptied it
}
