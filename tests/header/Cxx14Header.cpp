// The public header on its own, as a C++14 application includes it.
#include "zstim/ZStimulator.h"

static_assert(__cplusplus == 201402L, "this file must be compiled as C++14");

namespace {
// Applications name the codes qualified and compare them as integers.
constexpr bool codesUsable = ZResult::Success == 0 && ZResult::WrongResponse < 0 &&
                             ZInterfaceType::Usb == 1 && ZTriggerType::Mode3 == 3;
static_assert(codesUsable, "enumerations are plain integers");
static_assert(sizeof(ZResult) == 4 && sizeof(ZConfig) == 4 && sizeof(ZOCVolt) == 4,
              "enumerations are 32-bit");
}  // namespace
