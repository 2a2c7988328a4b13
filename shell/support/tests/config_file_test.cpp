/*
 * Tests the text format of settings and save chunks by feeding short texts to recording readers
 * and comparing the statements that come out. A ConfigFile supplies lines and tokens, and a reader
 * on top of it drives the loop and hands each statement to handleStatement. ChunkReader covers
 * plain blocks, while ConfigFileReader adds comments, conditions, variables and templates. Errors
 * are checked through the report file, so tests that read it first create a ComFolder that sends
 * it to a temporary folder.
 */
#include "shell/support/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "shell/support/chunk_reader.h"
#include "shell/support/config_file_reader.h"
#include "shell/support/tests/com_folder.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

using testsupport::readFileText;
using testsupport::TempFolder;
using testsupport::writeFileText;

namespace {

// Records every statement handed to it as its tokens joined by '|'.
template <class Base>
class Recorder : public Base {
 public:
  int handleStatement(RawConfigFile& file) override {
    std::string s;
    // The loop ends at the first empty token, so a quoted empty text hides whatever follows it:
    // Key "" after is recorded as just "Key".
    for (const char* t = file.nextToken(); *t; t = file.nextToken()) s += (s.empty() ? "" : "|") + std::string(t);
    statements.push_back(s);
    return s == "STOP" ? 0 : 1;
  }
  int endOfBlock(RawConfigFile&) override {
    ++ends;
    // 7 is neither the 0 nor the 1 that handleStatement gives, so a test can tell that the read's
    // result came from here.
    return 7;
  }
  std::vector<std::string> statements;
  int ends = 0;
};

using BlockRecorder = Recorder<ChunkReader>;
using StatementRecorder = Recorder<ConfigFileReader>;

// Runs one text through a fresh reader and returns the recorded statements. The stream is declared
// before the ConfigFile that reads from it, so it is destroyed after it. The name "Save Chunk" is
// the one the expected error lines quote.
template <class R>
std::vector<std::string> readText(const std::string& text, int* result = nullptr) {
  std::istringstream in(text);
  ConfigFile f;
  EXPECT_TRUE(f.openStream(&in, "Save Chunk"));
  R r;
  int answer = r.readFile(f);
  if (result) *result = answer;
  return r.statements;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(ChunkReader, tokenizerAndBraces) {
  ComFolder com;
  // An opening brace is split off its word only as the very last character of the line: "Filters{"
  // gives two tokens, but "Filters{ " with a space behind it stays one.
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {R"(Preset "Pack ""A""" "B")", R"(Preset|Pack "A"|B)"},
      {"Filters {", "Filters|{"},
      {"Filters{", "Filters|{"},
      {"Filters { x", "Filters|{"},
      {"Filters{ ", "Filters{"},
      {"  Level\t0.5  ", "Level|0.5"},
      {R"(Key "{")", "Key|{"},  // a quoted brace opens no block: no extras error
      {R"(Key "{" more)", "Key|{|more"},
      {R"(Key "open)", "Key|open"},
      {R"(Key "" after)", "Key"},  // an empty token ends the statement
      {"# not a comment", "#|not|a|comment"},
  };
  for (const Case& c : cases) {
    Lines got = readText<BlockRecorder>(c.line + "\n");
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(got[0], c.expected) << c.line;
  }
  std::string log = readFileText(com / "errlog.doc");
  EXPECT_NE(log.find("Error in configfile 'Save Chunk' line 1 :Extras found after '{' : x\n\n"), std::string::npos)
      << log;
  // "more" follows a quoted brace in one of the cases. Finding it in the report would mean that
  // the brace had been taken for the start of a block.
  EXPECT_EQ(log.find("more"), std::string::npos) << log;
}

TEST(ChunkReader, blockLoopSkipsBlankLinesAndStopsAtBrace) {
  int result = 0;
  // "After 1" lies behind the closing brace and must stay unread. The blank lines, one of them
  // only a carriage return, must not show up as empty statements.
  Lines got = readText<BlockRecorder>("V 1\n\n   \n\r\n\tLevel 0.5\n}\nAfter 1\n", &result);
  EXPECT_EQ(got, (Lines{"V|1", "Level|0.5"}));
  EXPECT_EQ(result, 7) << "the end of the block answers endOfBlock";
  got = readText<BlockRecorder>("A\nSTOP\nB\n", &result);
  EXPECT_EQ(got, (Lines{"A", "STOP"}));
  EXPECT_EQ(result, 0) << "a refused statement ends the block without endOfBlock";
}

TEST(ChunkReader, nestedBlockReadsUpToItsBrace) {
  class Outer : public BlockRecorder {
   public:
    int handleStatement(RawConfigFile& file) override {
      BlockRecorder::handleStatement(file);
      // The inner reader takes lines from the same file up to its own brace, so the outer one goes
      // on at "ActiveBrowser 1". Its answer is passed up: 7 lets the outer loop continue, and a 0
      // would end it.
      if (file.endsWithBrace()) return inner.readBlock(file);
      return 1;
    }
    BlockRecorder inner;
  };
  std::istringstream in("V 1\nFilters { \nSearchText \"kick\"\nFavFilter 2\n}\nActiveBrowser 1\n");
  ConfigFile f;
  f.openStream(&in, "Save Chunk");
  Outer r;
  r.readFile(f);
  EXPECT_EQ(r.statements, (Lines{"V|1", "Filters|{", "ActiveBrowser|1"}));
  EXPECT_EQ(r.inner.statements, (Lines{"SearchText|kick", "FavFilter|2"}));
}

// A line of over 10000 bytes has to arrive whole, and the statement after it shows that the read
// went on. Stream and file are both tried, as they are opened by different calls.
TEST(ChunkReader, longLinesDoNotEndTheRead) {
  std::string longText(10000, 'x');
  Lines got = readText<BlockRecorder>("SearchText " + longText + "\nLevel 0.5\n");
  EXPECT_EQ(got, (Lines{"SearchText|" + longText, "Level|0.5"}));
  TempFolder dir;
  writeFileText(dir / "long.cfg", "A " + longText + "\nB 1\n");
  ConfigFile f;
  ASSERT_TRUE(f.open((dir / "long.cfg").c_str()));
  BlockRecorder r;
  r.readFile(f);
  EXPECT_EQ(r.statements, (Lines{"A|" + longText, "B|1"}));
}

TEST(ConfigFileReader, commentsConditionsAndVariables) {
  // In the skipped region the inner IF 1 must not run, and its ELSE and FI must not be taken for
  // those of the outer IF 0; only E and F come out. An unset variable leaves no token, so "A $v
  // $none" gives "A|value".
  struct Case {
    const char* what;
    std::string text;
    Lines expected;
  } cases[] = {
      {"comments", "# comment\n  #also\nA\n", {"A"}},
      {"if/else",
       "IF 0\nA\nELSE\nB\nFI\nIF 1\nC\nELSE\nD\nFI\n",
       {"B", "C"}},
      {"nested in a skipped region",
       "IF 0\nA\nIF 1\nB\nELSE\nC\nFI\nD\nELSE\nE\nFI\nF\n",
       {"E", "F"}},
      {"nested in a running region", "IF 1\nIF 0\nA\nELSE\nB\nFI\nC\nFI\n", {"B", "C"}},
      {"variables", "SET v value\nA $v $none\nSET v other\nB $v\n", {"A|value", "B|other"}},
      {"SET without a name goes to the handler", "SET\n", {"SET"}},
      {"0x94 in quotes", "A \"say \x94hi\x94\"\n", {"A|say \"hi\""}},
      {"quotes do not double", "A \"x\"\"y\"\n", {"A|x|y"}},
      {"closing brace ends the loop", "A\n}\nB\n", {"A"}},
      {"USE without templates is a statement", "USE T\n", {"USE|T"}},
      {"LOG is traced", "LOG hello\nA\n", {"A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(readText<StatementRecorder>(c.text), c.expected) << c.what;
}

TEST(ConfigFileReader, templatesWithArguments) {
  // Arguments beyond those given stay "$n" and then read as (unset) variables.
  Lines got = readText<StatementRecorder>(
      "SET x X\nTEMPLATE T\n  Line $1 $2 $3\nTen $1 $10 $x\nEND\n"
      "USE T a b\n"
      "USE T 1 2 3 4 5 6 7 8 9 10\n"
      "TEMPLATE T\nMore $1\nEND\nUSE T z\n");
  EXPECT_EQ(got, (Lines{"Line|a|b", "Ten|a|a0|X", "Line|1|2|3", "Ten|1|10|X", "Line|z", "Ten|z|z0|X", "More|z"}));
}

TEST(ConfigFileReader, templateErrorsStopTheRead) {
  ComFolder com;
  struct Case {
    std::string text;
    const char* message;
    Lines expected;
  } cases[] = {
      {"TEMPLATE T\nUSE T\nEND\nA\nUSE T\nB\n", "Attempted recursive use of: 'T'\n", {"A"}},
      {"TEMPLATE T\nTEMPLATE T\nEND\nUSE T\nB\n", "Attempted recursive definition of: 'T'\n", {}},
      {"TEMPLATE\nB\n", "Illegal syntax for template: ''\n", {}},
      {"TEMPLATE A B\nB\n", "Illegal syntax for template: 'A'\n", {}},
      {"TEMPLATE T\nEND\nUSE X\nB\n", "No such template: 'X'\n", {}},
  };
  for (const Case& c : cases) {
    int result = -1;
    EXPECT_EQ(readText<StatementRecorder>(c.text, &result), c.expected) << c.message;
    EXPECT_EQ(result, 0) << c.message;
    std::string log = readFileText(com / "errlog.doc");
    // The messages end in a line end of their own and the report adds another, hence the extra
    // "\n". The report grows from case to case, which works because no two messages are alike.
    EXPECT_NE(log.find(std::string(" :") + c.message + "\n"), std::string::npos) << c.message << log;
  }
  // The line number names the line of the failing statement.
  std::string log = readFileText(com / "errlog.doc");
  EXPECT_NE(log.find("Error in configfile 'Save Chunk' line 3 :No such template: 'X'\n"), std::string::npos) << log;
}

// Quotes survive the round trip by being doubled, but line ends do not: "\n" and "\r" each become
// one space, because a statement has to stay on a single line.
TEST(ConfigFile, escapesRoundTrip) {
  std::string raw = "Pack \"A\"\nnext\rend";
  std::string escaped = escapeConfigString(raw);
  EXPECT_EQ(escaped, "Pack \"\"A\"\" next end");
  Lines got = readText<BlockRecorder>("Preset \"" + escaped + "\" \"B\"\n");
  EXPECT_EQ(got, (Lines{"Preset|Pack \"A\" next end|B"}));
}

TEST(ConfigFile, numbersAndBase64) {
  struct D {
    const char* text;
    double expected;
  } doubles[] = {{"-1.5e2", -150}, {"+3", 0},    {"0.75", 0.75}, {"1e-05", 1e-05}, {"2.5x", 2.5},
                 {"7e", 7},        {"1E+2", 100}, {".5", 0.5},    {"-", 0},         {"", 0}, {"1e999", HUGE_VAL}};
  // Parsing stops at the first character that does not fit, so "2.5x" is 2.5 and "7e" is 7. A
  // leading plus is not accepted and gives 0, and "1e999" overflows to HUGE_VAL.
  for (const D& d : doubles) EXPECT_EQ(parseDouble(d.text), d.expected) << d.text;
  struct I {
    const char* text;
    int expected;
  } ints[] = {{"12ab", 12}, {"-7", -7}, {"x", 0}, {"99999999999999", INT_MAX}, {"-99999999999999", INT_MIN}};
  // Values out of range stop at the nearest limit instead of wrapping.
  for (const I& i : ints) EXPECT_EQ(parseInt(i.text), i.expected) << i.text;
  EXPECT_EQ(base64Encode("abc", 3), "YWJj");
  EXPECT_EQ(base64Encode("ab", 2), "YWI");
  EXPECT_EQ(base64Encode("a", 1), "YQ");
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  for (size_t n : {1u, 2u, 3u, 100u, 256u}) {
    std::string e = base64Encode(all.data(), n);
    // Without padding, n bytes need 4n/3 characters rounded up: 1 gives 2, 2 gives 3 and 100 gives
    // 134.
    EXPECT_EQ(e.size(), (4 * n + 2) / 3);
    EXPECT_EQ(base64Decode(e.c_str(), 0, n), std::vector<uint8_t>(all.begin(), all.begin() + n)) << n;
  }
  // The last argument caps the output, so four characters that hold "abc" give only two bytes.
  EXPECT_EQ(base64Decode("YWJj", 0, 2), (std::vector<uint8_t>{'a', 'b'}));
}

TEST(ConfigFile, dataSectionsAndBlockText) {
  std::ostringstream out;
  out << "Name 1\n";
  std::string payload = "binary\x01\x02\xff payload";
  RawConfigFile::writeChunkData(out, payload.data(), payload.size(), "blob");
  out << "Inner {\nx\n}\nTail 2\n}\nAfter\n";
  std::string text = out.str();
  std::string encoded = base64Encode(payload.data(), payload.size());
  // "Name 1\n" is 7 bytes long, so the header starts at offset 7. It names the encoded length
  // first and then the 17 raw bytes of the payload.
  EXPECT_EQ(text.substr(7, text.find('\n', 7) - 7), "chunk " + std::to_string(encoded.size()) + " 17 blob");
  EXPECT_EQ(text.substr(text.find('\n', 7) + 1, encoded.size()), encoded);

  class DataReader : public BlockRecorder {
   public:
    int handleStatement(RawConfigFile& file) override {
      if (std::string(file.nextToken()) == "chunk") {
        data = file.readChunkData();
        return 1;
      }
      // The first token was taken only to look for "chunk". Without the rewind the recorder would
      // lose it and store "1" instead of "Name|1".
      file.rewindTokens();
      return BlockRecorder::handleStatement(file);
    }
    std::optional<std::vector<uint8_t>> data;
  };
  {
    std::istringstream in(text);
    ConfigFile f;
    f.openStream(&in, "data");
    DataReader r;
    r.readFile(f);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(std::string(r.data->begin(), r.data->end()), payload);
    // This reader does not descend into "Inner {", so the brace that closes Inner ends the whole
    // read and "Tail 2" is not reached.
    EXPECT_EQ(r.statements, (Lines{"Name|1", "Inner|{", "x"})) << "the first } ends the block";
  }
  {
    std::istringstream in(text);
    ConfigFile f;
    f.openStream(&in, "data");
    std::string line;
    f.readLine(line);
    std::string block = f.readBlockTextCopy();
    // Unlike the plain loop above, the copy keeps track of nested braces: it runs past the end of
    // Inner, takes in "Tail 2" and stops before the brace in front of "After".
    EXPECT_EQ(block, text.substr(7, text.find("}\nAfter") - 7)) << block;
    f.readLine(line);
    EXPECT_EQ(line, "}") << "the closing line is left for the block's reader";
  }
}

TEST(ConfigFile, readLimitAndPushedBackLines) {
  std::istringstream in("one\ntwo\nthree\n");
  ConfigFile f;
  f.openStream(&in, "limit");
  // The limit counts line ends too: "one\n" uses 4 of the 6 bytes and leaves 2, enough for "tw".
  f.setReadLimit(6);
  std::string line;
  EXPECT_EQ(f.readLine(line), 4);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(f.remainingBytes(), 2);
  // The byte count goes back with the text. It restores the remaining limit and the line number,
  // so the next read answers 4 again.
  f.unreadLine(line, 4);
  EXPECT_EQ(f.lineNumber(), 0);
  EXPECT_EQ(f.readLine(line), 4);
  EXPECT_EQ(f.readLine(line), 2);
  EXPECT_EQ(line, "tw") << "the limit stops a line exactly";
  EXPECT_EQ(f.readLine(line), 0);
  char raw[8];
  EXPECT_EQ(f.readRaw(raw, 8), 0u);
}

TEST(ConfigFile, sourceSearch) {
  TempFolder dir;
  using testsupport::ArchiveNode;
  testsupport::ArchiveSpec spec;
  // The entry "next" stands beside a.cfg so that a read running past the end of a.cfg would show
  // up as an extra statement.
  spec.root = {ArchiveNode::file("a.cfg", "FromArchive 1\n"), ArchiveNode::file("next", "NotPartOfTheEntry\n"),
               ArchiveNode::dir("Configs", {ArchiveNode::file("c.cfg", "FromConfigs 1")})};
  testsupport::writeArchive(dir / "pack.hrfs", spec);
  ::mkdir((dir / "folder").c_str(), 0755);
  ::mkdir((dir / "folder/Configs").c_str(), 0755);
  writeFileText(dir / "folder/Configs/f.cfg", "FromFolder 1\n");
  ::mkdir((dir / "source").c_str(), 0755);
  writeFileText(dir / "source/s.cfg", "FromSource 1\n");
  writeFileText(dir / "secret.cfg", "Secret 1\n");
  setConfigSourcePath(dir / "source");
  std::string archive = "&" + (dir / "pack.hrfs");
  // The name is tried in the base, in its Configs folder and in the source folder. With
  // fileSystemOnly set, s.cfg is no longer found through the source folder, and a name that climbs
  // out of the base with ".." does not open.
  struct Case {
    std::string name;
    std::string base;
    int fileSystemOnly;
    Lines expected;  // empty: not opened
  } cases[] = {
      {"a.cfg", archive, 0, {"FromArchive|1"}},
      {"c.cfg", archive, 0, {"FromConfigs|1"}},
      {"f.cfg", dir / "folder", 0, {"FromFolder|1"}},
      {"s.cfg", archive, 0, {"FromSource|1"}},
      {"s.cfg", archive, 1, {}},
      {"../secret.cfg", dir / "folder", 1, {}},
      {dir / "secret.cfg", "", 0, {"Secret|1"}},
      {"missing.cfg", "", 0, {}},
  };
  for (const Case& c : cases) {
    ConfigFile f;
    f.fileSystemOnly = c.fileSystemOnly;
    bool opened = f.open(c.name.c_str(), c.base.empty() ? nullptr : c.base.c_str());
    EXPECT_EQ(opened, !c.expected.empty()) << c.name << " in " << c.base;
    if (!opened) continue;
    EXPECT_EQ(f.name(), c.name);
    BlockRecorder r;
    r.readFile(f);
    EXPECT_EQ(r.statements, c.expected) << c.name << " in " << c.base;
  }
  // The source path is set by a free function and outlasts this test, while its folder does not,
  // so it is cleared for the tests that follow.
  setConfigSourcePath("");
}

TEST(ConfigFileReader, templatesThatExpandWithoutEndAreStopped) {
  ComFolder com;
  // Each level uses the one below twice: 2^40 lines from a text of a few hundred bytes.
  std::string text = "TEMPLATE T0\nX\nEND\n";
  // Each level doubles the one below: T1 gives 2 lines, T2 gives 4 and T40 gives 2^40. No template
  // uses itself, so the check for recursion cannot stop this and the line limit has to.
  for (int i = 1; i <= 40; ++i)
    text += "TEMPLATE T" + std::to_string(i) + "\nUSE T" + std::to_string(i - 1) + "\nUSE T" + std::to_string(i - 1) +
            "\nEND\n";
  text += "USE T40\nAfter\n";
  int result = -1;
  Lines got = readText<StatementRecorder>(text, &result);
  EXPECT_EQ(result, 0);
  EXPECT_LE(got.size(), static_cast<size_t>(ConfigFileReader::kMaxExpandedLines));
  EXPECT_NE(readFileText(com / "errlog.doc").find(":Template expansion exceeds 100000 lines\n"), std::string::npos);
}

// A chunk of 20,000 bad lines reports a bounded number of them and one line for the
// rest, instead of 20,000 synchronous appends to the report.
TEST(ChunkReader, manyBadLinesReportABoundedNumberAndASummary) {
  ComFolder com;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "Filters { extra\n";
  readText<BlockRecorder>(text);
  const std::string log = readFileText(com / "errlog.doc");
  size_t reported = 0;
  // Restarting at at + 1 moves the search past the match just counted; starting again at at would
  // find the same one for ever.
  for (size_t at = log.find("Extras found"); at != std::string::npos; at = log.find("Extras found", at + 1)) ++reported;
  EXPECT_EQ(reported, static_cast<size_t>(RawConfigFile::kMaxReportedErrors));
  // 20000 bad lines less the 20 reported ones leave 19980 for the summary.
  EXPECT_NE(log.find("Error in configfile 'Save Chunk': 19980 more errors not reported\n"), std::string::npos) << log;
  EXPECT_LT(log.size(), 4096u);
}
