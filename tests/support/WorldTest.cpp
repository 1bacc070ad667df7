#include <vector>

#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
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
  if (*image != nullptr) Form_FreeImage(*image);
  uint32_t length = 0;
  *image = Form_ImageFromMemory(bytes.data(), bytes.size(), &length);
  if (*image == nullptr || !Chunk_PreScan(*image, length)) return false;
  return Chunk_Dispatch(*image, length);
}

void FreeForm(uint8_t* image) {
  Chunk_ClearLoaders();
  Form_Services().RoomLoadOrder = nullptr;
  Form_Free();
  if (image != nullptr) Form_FreeImage(image);
}

}  // namespace world_test
