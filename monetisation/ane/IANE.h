#pragma once
// What every native-extension adapter tells: whether its start-up work has run.

namespace quillhaven::core::ane {

class IANE {
 public:
  virtual ~IANE() = default;
  virtual bool initialized() const = 0;
};

}  // namespace quillhaven::core::ane
