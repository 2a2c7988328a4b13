// Text conversion, file-type, groove-name and music-name helpers.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/support/text_helpers.h"

namespace {

// These tests cover ASCII only and ignore the locale, so the bytes of multi-byte UTF-8 characters
// count as no letter and their case is left alone.
bool isAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return isLower(static_cast<unsigned char>(c)) ? static_cast<char>(c - 32) : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

const char* const kSmallWords[] = {"a",    "amid", "an",  "and", "as",   "at",   "but",  "by",   "for",
                                   "from", "in",   "into", "like", "near", "nor",  "of",   "off",  "on",
                                   "onto", "or",   "over", "past", "per",  "plus", "than", "the",  "thru",
                                   "to",   "upon", "via",  "vs",   "w/",   "with"};
const char* const kAcronyms[] = {"aor", "bpm", "ca",  "eq",  "h2o", "ii", "iii", "iv",
                                 "midi", "n.y", "oem", "ry", "uk",  "usa", "vi", "vii"};

// word points into a longer text without a NUL at its end, so the lengths are compared first;
// strncmp alone would match "a" with "amid".
bool inList(const char* const* list, size_t n, const char* word, size_t length) {
  for (size_t i = 0; i < n; ++i)
    if (std::strlen(list[i]) == length && std::strncmp(list[i], word, length) == 0) return true;
  return false;
}

bool hasExtension(const std::string& path, std::initializer_list<const char*> extensions) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (const char* e : extensions)
    if (strcasecmp(ext.c_str(), e) == 0) return true;
  return false;
}

const char* const kSharpNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const kFlatNames[] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// In C++ the remainder of a negative number is negative or zero. Adding 12 and reducing again maps
// -1 to 11.
int pitchClass(int n) { return ((n % 12) + 12) % 12; }

// The maker's product names in their own capitalisation.
bool fixKnownName(char* word, size_t length) {
  static const struct {
    const char* from;
    const char* to;
  } names[] = {{"batterow", "Batterow"}, {"plondor", "Plondor"}, {"rnb", "RnB"}, {"r&b", "R&B"}};
  for (const auto& n : names) {
    if (std::strlen(n.from) == length && std::strncmp(word, n.from, length) == 0) {
      // The change is made in place, so both spellings in a row must have the same length.
      std::memcpy(word, n.to, length);
      return true;
    }
  }
  return false;
}

// Handles words that are not simply capitalised and answers whether the word is settled. "120bpm"
// becomes "120BPM", "u.s.a" becomes "U.S.A", and two or three consonants such as "dj" become
// capitals, the third of which may be a digit as in "bb3". The word must already be in lower case.
// Nothing in the acronym list is longer than four characters, so longer words can return early.
bool fixSpecialWord(char* w, size_t n) {
  auto c = [&](size_t i) { return static_cast<unsigned char>(w[i]); };
  if (n > 3 && isDigit(c(0)) && std::strncmp(w + n - 3, "bpm", 3) == 0 && isDigit(c(n - 4))) {
    std::memcpy(w + n - 3, "BPM", 3);
    return true;
  }
  if (n >= 5) {
    if (isLower(c(0)) && w[1] == '.' && isLower(c(2)) && w[3] == '.' && isLower(c(4))) {
      for (size_t i = 0; i < n; ++i) w[i] = upper(w[i]);
      return true;
    }
    return false;
  }
  if ((n == 2 || n == 3) && isConsonant(w[0]) && isConsonant(w[1]) &&
      (n == 2 || isConsonant(w[2]) || isDigit(c(2)))) {
    std::string s(w, n);
    // These abbreviations consist of consonants too but are written "Dr" or "Mrs", so they go back
    // to ordinary capitalising.
    if (s == "dr" || s == "mr" || s == "mrs" || s == "ms") return false;
    for (size_t i = 0; i < n; ++i) w[i] = upper(w[i]);
    return true;
  }
  if (inList(kAcronyms, std::size(kAcronyms), w, n)) {
    for (size_t i = 0; i < n; ++i) w[i] = upper(w[i]);
    return true;
  }
  return false;
}

// Capitalises each part around '-' and '/': "rock/pop" becomes "Rock/Pop". A part is finished when
// the separator after it is found, and the last one after the loop. The work ends early when the
// next part does not begin with a lower-case letter or when the whole remainder is a special word.
void capitalizeParts(char* w, size_t n) {
  size_t partStart = 0;
  for (size_t i = 0; i < n; ++i) {
    if ((w[i] != '-' && w[i] != '/') || i + 1 >= n) continue;
    if (!fixSpecialWord(w + partStart, i - partStart)) w[partStart] = upper(w[partStart]);
    partStart = i + 1;
    if (!isLower(static_cast<unsigned char>(w[partStart])) || fixSpecialWord(w + partStart, n - partStart)) return;
  }
  w[partStart] = upper(w[partStart]);
}

// Trailing punctuation is left out of the length, so "u.s.a." is recognised as "u.s.a". The order
// matters: known names win over special words, and only then can a small word in the middle of a
// title stay in lower case.
void handleWord(char* w, size_t n, bool first, bool last) {
  while (n > 0 && std::strchr("\"',.:!?;)]", w[n - 1])) --n;
  if (n == 0 || fixKnownName(w, n)) return;
  if (!fixSpecialWord(w, n) && (first || last || !isSmallWord(w, n))) capitalizeParts(w, n);
}

}  // namespace

std::optional<std::string> utf8ToAnsi(const std::string& text) {
  if (!isValidUtf8(text)) return std::nullopt;
  return text;
}

// Skips leading blanks and dots, turns inner blanks into ' ' or '_' and drops characters it does
// not know, including non-ASCII bytes. With both flags off, " .My  Groove! " gives "My__Groove".
std::string makeIdentifier(const std::string& text, bool blanksAsSpaces, bool slashAsHash) {
  size_t i = 0;
  while (i < text.size() && (text[i] == '\t' || text[i] == ' ' || text[i] == '.')) ++i;
  std::string out;
  size_t keep = 0;  // length up to the last character that is not a blank
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == ' ') {
      out += blanksAsSpaces ? ' ' : '_';
      continue;
    }
    if (isAlnum(c) || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
    else if (c == '/' && slashAsHash) out += '#';
    else continue;
    keep = out.size();
  }
  // Cuts the blanks written after the last kept character; an underscore from the input counts as
  // kept.
  out.resize(keep);
  return out;
}

void debugPrint(const std::string& text) {
  std::string t = text.size() > 1000 ? text.substr(0, 998) : text;
  t += '\n';
  std::fputs(t.c_str(), stderr);
}

int indexOfValue(int32_t value, const std::vector<int32_t>& values, bool fromBack) {
  int n = static_cast<int>(values.size());
  for (int k = 0; k < n; ++k) {
    // The search direction changes, but the index is still counted from the front: searching {5,
    // 7, 5} for 5 from the back gives 2.
    int i = fromBack ? n - 1 - k : k;
    if (values[static_cast<size_t>(i)] == value) return i;
  }
  return -1;
}

// Empty parts are kept, so the result has one part more than there are separators: "a,,b" gives
// three parts and an empty text gives one empty part.
std::vector<std::string> splitString(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(separator, start);
    out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

bool isAiffFile(const std::string& p) { return hasExtension(p, {"aif", "aiff"}); }
bool isBspfFile(const std::string& p) { return hasExtension(p, {"bspf"}); }
bool isSongFile(const std::string& p) { return hasExtension(p, {"vns"}); }
bool isMp3File(const std::string& p) { return hasExtension(p, {"mp3"}); }
bool isMidiFile(const std::string& p) { return hasExtension(p, {"mid", "midi", "smf"}); }
bool isRexFile(const std::string& p) { return hasExtension(p, {"rx2", "rex"}); }
bool isWavFile(const std::string& p) { return hasExtension(p, {"wav"}); }
bool isTrexFile(const std::string& p) { return hasExtension(p, {"trex"}); }

bool isSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// Here y counts as a vowel, which keeps fixSpecialWord from turning "my" into capitals.
bool isConsonant(char c) { return isLower(static_cast<unsigned char>(c)) && !std::strchr("aeiouy", c); }

bool isBpmText(const char* text) {
  const char* p = text;
  while (isDigit(static_cast<unsigned char>(*p))) ++p;
  return p > text && std::strcmp(p, " BPM") == 0;
}

bool isSmallWord(const char* word, size_t length) {
  return length <= 4 && inList(kSmallWords, std::size(kSmallWords), word, length);
}

bool titleStartsWithBlank(const std::string& name) {
  size_t marker = name.find_last_of("^@");
  // The title begins after the last '^' or '@', the same rule by which decodeGrooveName finds its
  // start.
  size_t i = marker == std::string::npos ? 0 : marker + 1;
  return i < name.size() && (name[i] == '_' || name[i] == ' ');
}

bool isKnownMidiControl(int c) {
  return (c >= 0 && c <= 2) || (c >= 4 && c <= 8) || c == 10 || c == 11 || (c >= 64 && c <= 74) || c == 84 ||
         (c >= 98 && c <= 101) || c >= 120;
}

// Turns '_' into a blank, "##" into '#' and a single '#' into '/' unless keepHash is set.
// "A^Rock#Pop_1.mid" becomes "A^Rock/Pop 1", and the answer points at "Rock/Pop 1". The write
// position never passes the read position, so the buffer can be its own output and needs no extra
// room. The answer points into that buffer and lives no longer than it.
char* decodeGrooveName(char* name, int length, bool keepHash) {
  // A length of zero or less sets no limit; grooveDisplayName passes -1 for that.
  if (length > 0 && static_cast<size_t>(length) < std::strlen(name)) name[length] = 0;
  size_t r = 0, w = 0, title = 0;
  while (r < 255 && name[r]) {
    char c = name[r];
    // Only a lower-case ".mid" at the very end stops the copy; the same letters in the middle of a
    // name stay.
    if (c == '.' && std::strcmp(name + r + 1, "mid") == 0) break;
    if (c == '_') {
      name[w++] = ' ';
    } else if (c == '#') {
      if (name[r + 1] == '#' && r + 1 < 255) {
        name[w++] = '#';
        ++r;
      } else {
        name[w++] = keepHash ? '#' : '/';
      }
    } else {
      name[w++] = c;
      if (c == '^' || c == '@') title = w;
    }
    ++r;
  }
  name[w] = 0;
  return name + title;
}

std::string decodeGrooveNameText(const std::string& text, int length, bool keepHash) {
  std::string copy = text;
  // The returned string is built from the title pointer before copy is destroyed.
  return decodeGrooveName(copy.data(), length, keepHash);
}

// Works in place and handles each word one step late, since a word can be known as the last only
// once no other follows. "the GROOVE of LOVE" becomes "The Groove of Love". With title off, the
// text is only put into lower case.
void titleCase(char* text, bool title) {
  if (!title) {
    for (char* p = text; *p; ++p) *p = lower(*p);
    return;
  }
  if (std::strcmp(text, "S T R A I G H T  G R O O V E S") == 0 ||
      std::strcmp(text, "B A S I C  K I T  G R O O V E S") == 0)
    return;
  char* p = text;
  if (std::strncmp(p, "QJW ", 4) == 0) p += 4;
  char* prev = nullptr;
  size_t prevLength = 0;
  bool first = true;
  for (;;) {
    while (*p && !isAlnum(static_cast<unsigned char>(*p))) ++p;
    // A closing tempo such as "98 BPM" ends the walk and stays as it is. The word before it then
    // counts as the last, so "intro to 98 BPM" becomes "Intro To 98 BPM".
    char* word = (*p && !isBpmText(p)) ? p : nullptr;
    size_t length = 0;
    if (word) {
      while (word[length] && !std::strchr(" \t\r\n", word[length])) {
        // The word tables and the consonant test know only lower case, so this has to come before
        // handleWord.
        word[length] = lower(word[length]);
        ++length;
      }
      p = word + length;
    }
    if (prev) {
      handleWord(prev, prevLength, first, word == nullptr);
      first = false;
    }
    if (!word) return;
    prev = word;
    prevLength = length;
  }
}

std::string grooveDisplayName(const std::string& text, bool alreadyDecoded) {
  std::string s = text;
  if (!alreadyDecoded) {
    std::string copy = text;
    s = decodeGrooveName(copy.data(), -1, false);
    if (!s.empty() && s[0] == ' ') s.erase(0, 1);
    titleCase(s.data(), true);
  }
  // Compared after the title casing, so "qxn demos" matches as well; text that came already
  // decoded must have exactly this spelling.
  if (s == "QXN Demos") return "Batterow 1 Demos";
  if (s == "QXN Pop/Rock") return "Batterow 1 Pop/Rock";
  return s;
}

std::string noteName(int note, bool withOctave, bool useSharps) {
  if (note < 0) return "-";
  const char* const* names = useSharps ? kSharpNames : kFlatNames;
  std::string name = names[note % 12];
  // The octaves start at -2: note 60 is "C3" and note 0 is "C-2".
  if (withOctave) name += std::to_string(note / 12 - 2);
  return name;
}

int parseNoteName(const std::string& text) {
  static const int classes[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (text.empty()) return -1;
  char c = upper(text[0]);
  if (c < 'A' || c > 'G') return -1;
  int note = classes[c - 'A'];
  size_t i = 1;
  if (i < text.size() && text[i] == '#') {
    ++note;
    ++i;
  }
  // One digit is read and adds 12 for each octave without noteName's shift by two: "C#3" is 1 + 36
  // = 37.
  if (i < text.size() && text[i] >= '1' && text[i] <= '9') note += 12 * (text[i] - '0');
  return note;
}

bool majorKeyUsesSharps(int pc) {
  switch (pitchClass(pc)) {
    case 0: case 2: case 4: case 6: case 7: case 9: case 11: return true;
    default: return false;
  }
}

// Counts sharps as positive and flats as negative. A minor key takes the signature of the major
// key three semitones up, so A minor (9 + 3 = 12) gives 0. D major gives 14 % 12 = 2 sharps, and F
// major gives -25 % 12 = -1, one flat.
int keySignatureOf(int pc, bool minor) {
  if (minor) pc += 3;
  return majorKeyUsesSharps(pc) ? (pc * 7) % 12 : (pc * -5) % 12;
}

// Undoes keySignatureOf for major keys, since 7 * 7 and 5 * 5 both leave 1 when divided by 12: 2
// sharps give 2 (D) and -1 gives 5 (F).
int keyFromSignature(int count) { return count > 0 ? (count * 7) % 12 : (count * -5) % 12; }

// Lists, for sharp and flat keys separately, the root and bass pairs that are spelled the other
// way. The -1 entries only fill up a row, and the b >= 0 test keeps a bass of -1 from matching
// them.
bool chordAccidentalFlip(int root, bool sharps, int bass) {
  struct Row {
    int root;
    int basses[3];
  };
  static const Row sharpRows[] = {{0, {10, 3, -1}}, {3, {7, 2, -1}},  {5, {3, 8, -1}}, {6, {5, -1, -1}},
                                  {7, {10, -1, -1}}, {8, {7, 0, -1}}, {1, {0, -1, -1}}, {10, {2, 5, 9}}};
  static const Row flatRows[] = {{1, {4, -1, -1}}, {2, {1, 6, -1}},  {7, {6, -1, -1}}, {4, {3, 8, -1}},
                                 {6, {9, -1, -1}}, {8, {11, -1, -1}}, {9, {8, 1, -1}},  {11, {3, 6, 10}}};
  const Row* rows = sharps ? sharpRows : flatRows;
  for (int i = 0; i < 8; ++i)
    if (rows[i].root == root)
      for (int b : rows[i].basses)
        if (b >= 0 && b == bass) return true;
  return false;
}

std::string chordName(int root, int bass, bool minor, int key) {
  bool keySharps = majorKeyUsesSharps(key);
  // A listed pair reverses the key's choice for both names: in C major, root 0 over bass 10 is
  // written "C/Bb" instead of "C/A#". The lookup takes root and bass unreduced, so only values
  // from 0 to 11 can match.
  bool sharps = keySharps != chordAccidentalFlip(root, keySharps, bass);
  std::string name = noteName(pitchClass(root), false, sharps);
  if (minor) name += "m";
  if (bass != root) name += "/" + noteName(pitchClass(bass), false, sharps);
  return name;
}

namespace {
// Lengths are in quarter notes, and a triplet is two thirds of the plain length: "1/4t" is 2/3.
const struct {
  double beats;
  const char* name;
} kDivisions[] = {{4, "1/1"},         {2, "1/2"},        {1, "1/4"},         {0.5, "1/8"},      {0.25, "1/16"},
                  {0.125, "1/32"},    {0.0625, "1/64"},  {4.0 / 3, "1/2t"},  {2.0 / 3, "1/4t"}, {1.0 / 3, "1/8t"},
                  {1.0 / 6, "1/16t"}, {1.0 / 12, "1/32t"}, {1.0 / 24, "1/64t"}};
}  // namespace

std::string timeDivisionName(double beats) {
  for (const auto& d : kDivisions)
    if (beats == d.beats) return d.name;
  return beats == 0 ? "Auto" : "";
}

double parseTimeDivision(const std::string& name) {
  for (const auto& d : kDivisions)
    if (name == d.name) return d.beats;
  // Any name outside the table, "Auto" included, counts as one quarter note.
  return 1;
}

double ceilToMultiple(double value, double step) {
  if (step <= 0) return value;
  // m is a multiple at or below value, up to rounding. trunc rounds towards zero, so negative
  // values need one step less: for -5 and step 4 it gives -1, m is -8 and the result is -4.
  double m = (std::trunc(value / step) - (value < 0 ? 1 : 0)) * step;
  // A value within 1e-8 of m counts as already on the multiple, and max keeps the result from
  // falling below value.
  if (std::fabs(m - value) <= 1e-8) return std::max(m, value);
  return m + step;
}
