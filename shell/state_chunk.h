#pragma once
// The block reader of the plug-in's state chunk: each statement goes to the plug-in
// object's command handler.

#include "shell/support/chunk_reader.h"

class VelmorPlug;

class VelmorSaveReader : public ChunkReader {
 public:
  explicit VelmorSaveReader(VelmorPlug& plug) : plug_(plug) {}
  int handleStatement(RawConfigFile& file) override;

 private:
  VelmorPlug& plug_;
};
