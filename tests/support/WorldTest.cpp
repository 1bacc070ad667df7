/*
 * Prepares, loads and tears down the asset image under the world tests: ResetForm empties the
 * reader and installs the object, room and timeline loaders, LoadImage sends a file's chunks to
 * them, and FreeWorld clears the world's tables before FreeForm releases the image.
 */
#include <vector>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace world_test {

void ResetForm() {
  Form_Free();
  Chunk_ClearLoaders();
  Object_InstallLoader();
  Room_InstallLoader();
  TimeLine_InstallLoader();
}

bool LoadImage(const std::vector<uint8_t>& bytes, uint8_t** image) {
  // A second load replaces the image of the first.
  if (*image != nullptr) Form_FreeImage(*image);
  uint32_t length = 0;
  *image = Form_ImageFromMemory(bytes.data(), bytes.size(), &length);
  // When the pre-scan fails the image stays in *image, so the caller's later FreeForm still
  // releases it.
  if (*image == nullptr || !Chunk_PreScan(*image, length)) return false;
  return Chunk_Dispatch(*image, length);
}

void FreeForm(uint8_t* image) {
  Chunk_ClearLoaders();
  Form_Services().RoomLoadOrder = nullptr;
  Form_Free();
  if (image != nullptr) Form_FreeImage(image);
}

void FreeWorld(uint8_t* image) {
  Instance_FreeAll();
  Room_Free();
  ObjectLists_Free();
  Library_FreeInitCode();
  TimeLine_FreeAll();
  Object_FreeAll();
  Code_FreeAll();
  Run_FreeQueues();
  FreeForm(image);
  Code_SetGameDescriptor(nullptr);
  Run_PendingRoomCode = -1;
}

}  // namespace world_test
