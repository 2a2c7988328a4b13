#pragma once
// The block reader: the statements of one block, one per line, up to its closing "}".
// No comments, conditions, variables or templates; quoted tokens double their quotes.
// The plug-in's state chunk and the editor's filter block are read with it.

#include <string>

#include "shell/support/config_file_reader.h"

class ChunkReader : public ConfigFileReader {
 public:
  int parseStatement(RawConfigFile& file, const std::string& line) override;
  int readFile(RawConfigFile& file) override { return readBlock(file); }
  int readBlock(RawConfigFile& file);
};
