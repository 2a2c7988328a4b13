/*
 * Reads a preset's XML into slots, sends, tags and control targets, then answers what effects it
 * uses and what its two controls move. The constructor makes one pass over the root's children in
 * document order. Targets set "moved" flags on slots already read, so those flags survive only
 * when the channels stand before the controls. The questions are const: they pass through
 * channelCounts and slotCodes, which decide what is audible enough to list, and then through the
 * static name and label tables. Effect codes tie everything together, as index into the type table
 * and as key of the label tables.
 */
#include "shell/preset_document_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "shell/support/config_file.h"
#include "shell/support/xml_document.h"

namespace {

// Rows are reached by position, kEffectTypes[code], so each row must stand at the index equal to
// its code. A new effect goes at the end, and its group must match the order of kCategoryNames.
struct EffectTypeRow {
  int code;
  const char* id;  // null: the code arises only from the reader's rules
  const char* name;
  // Index into kCategoryNames: the Auto-Wah row has 14, which is "Wah-Wah". Row 0 has 23, one past
  // "Sampler", because an empty slot belongs to no category.
  int group;
};

// code, catalog id, name, group
constexpr EffectTypeRow kEffectTypes[] = {
    {0, "TA_DUMMY", "", 23},
    {1, "TA_HARBECK_CASTRELL", "Castrell", 2},
    {2, "TA_HARBECK_EQ2", "EQ", 1},
    {3, "TA_HARBECK_LPFHPF", "LPF/HPF", 1},
    {4, nullptr, "LPF", 1},
    {5, nullptr, "HPF", 1},
    {6, "TA_HARBECK_COMPR", "Compressor", 8},
    {7, "TA_HARBECK_LIMITER", "Limiter", 8},
    {8, "TA_BIT_CRUSH", "Bitcrusher", 16},
    {9, "TA_TRANSIENT_DESIGNER", "Transient", 5},
    {10, "TA_FREQ_GATE", "Gate", 4},
    {11, "TA_HARBECK_TAPESIM", "Tape Simulator", 10},
    {12, "TA_HARBECK_CHORUS", "Chorus", 18},
    {13, "TA_REVINVERSE", "Inverse Reverb", 0},
    {14, "TA_REVHALL", "Hall Reverb", 0},
    {15, "TA_ECHOTAPE", "Tape Delay", 3},
    {16, "TA_ECHOFILTER", "Filter Delay", 3},
    {17, "TA_DIST", "Distortion", 16},
    {18, "TA_GUITAR_AMP", "Amplifier", 12},
    {19, "TA_SVT_CL", "Amplifier", 12},
    {20, "TA_BIGM", "Distortion", 16},
    {21, "TA_METALPLANET", "Distortion", 16},
    {22, "TA_VB2", "Vibrato", 21},
    {23, "TA_AUTOWAH", "Auto-Wah", 14},
    {24, "TA_BASS8X10", "Cabinet", 13},
    {25, "TA_BASS1x15", "Cabinet", 13},
    {26, "TA_DEESSER", "De-Esser", 9},
    {27, "TA_LESLIE", "Rotary Speaker", 11},
    {28, "TA_OCTAVER2", "Octaver", 17},
    {29, "TA_PHASE90", "Phaser", 15},
    {30, "TA_FLANGER", "Flanger", 19},
    {31, "TA_TREMOLO", "Tremolo", 20},
    {32, "TA_REVROOM", "Room Reverb", 0},
    {33, "TA_REVPLATE", "Plate Reverb", 0},
    {34, "TA_REVSPRING", "Spring Reverb", 0},
    {35, "TA_HRSPACER", "Stereo Enhancer", 7},
    {36, "TA_MULTIBANDCOMPR", "Multi-Band Compressor", 8},
    {37, "TA_MASTERLIMITER", "Master Limiter", 8},
    {38, "TA_HREXCITER", "Exciter", 6},
    {39, "TA_HRFILTER", "Creative Filter", 1},
    {40, "TA_CABIR", "Cabinet", 13},
    {41, "TA_ADASTD1", "Tapped Delay", 18},
    {42, "TA_TCPRE", "Preamp", 16},
    {43, "TA_MESA_50CAL_CLEAN", "Amplifier", 12},
    {44, "TA_MESA_50CAL_LEAD", "Amplifier", 12},
    {45, "TA_DBX180A", "Punch Box", 8},
    {46, "TA_DBX180A", "Punch Box", 1},
    {47, "TA_DOLBY361", "Classic Exciter", 6},
    {48, "TA_DOLBY361MOD", "Presence Box", 1},
    {49, "TA_AMSRMX16NONLIN", "1981 Classic Reverb", 0},
    {50, "TA_AMSRMX16ECHO", "1981 Classic Echo", 3},
    {51, "TA_SRSWOW", "Stereo Enhancer", 7},
    {52, "TA_HR_MATCHINGEQ", "Linear Phase EQ", 1},
    {53, nullptr, "EQ", 1},
    {54, "TA_HARBECK_LPFHPF_MS", "Mid/Side LPF/HPF", 1},
    {55, nullptr, "Mid/Side LPF", 1},
    {56, nullptr, "Mid/Side HPF", 1},
    {57, "TA_HARBECK_EQ2_MS", "Mid/Side EQ", 1},
    {58, "TA_HARBECK_COMPRMS", "Mid/Side Compressor", 8},
    {59, "TA_HARBECK_LIMITERMS", "Mid/Side Limiter", 8},
    {60, "TA_MULTIBANDCOMPRTHRESHOLD", "Multi-Band Compressor", 8},
    {61, "TA_MASTERLIMITERTHRESHOLD", "Master Limiter", 8},
    {62, "TA_REVIR", "IR Reverb", 0},
    {63, "TA_POG2", "Octaver", 17},
    {64, "TA_LIMITER143", "Limiter", 8},
    {65, "TA_LABSERIES5CLEAN", "Amplifier", 12},
    {66, "TA_LABSERIES5DIST", "Amplifier", 12},
    {67, "TA_FUZZRACE", "Distortion", 16},
    {68, "TA_TWEED_DELUXE", "Amplifier", 12},
    {69, "TA_BIT_CRUSH2", "Bitcrusher", 16},
    {70, "TA_SAMPLE_PLAYER", "Sampler", 22},
    {71, "TA_DIMENSIOND", "Dimension T", 18},
    {72, "TA_SOLINA_MOD", "String Machine Chorus", 18},
    {73, "TA_CULTURE_VULTURE", "Valve Distortion Box", 16},
    {74, "TA_1176", "Comp 76", 8},
    {75, "TA_FAIRCHILD670", "Comp 670", 8},
    {76, "TA_EQ84", "EQ84", 1},
    {77, "TA_SLKSCOMPRESSOR", "Compressor/Limiter", 8},
    {78, "TA_CEB3", "Chorus", 18},
    {79, "TA_BASSAMP1", "Amplifier", 12},
    {80, "TA_BASSAMP2", "Amplifier", 12},
    {81, "TA_BASSAMP3", "Amplifier", 12},
    {82, "TA_LESLIE2", "Rotary Speaker", 11},
    {83, "TA_CENTAUR", "Distortion", 16},
    {84, "TA_LA2A", "Compressor/Limiter", 8},
    {85, "TA_ALPHAOMEGA", "Distortion", 16},
    {86, "TA_MSUPERBASS", "Amplifier", 12},
    {87, "TA_MSUPERLEAD", "Amplifier", 12},
};

// The order is fixed by the group column above; moving a name relabels each effect of that group.
constexpr const char* kCategoryNames[kCategoryGroupCount] = {
    "Reverb",          "EQ",          "Castrell",       "Delay",    "Gate",      "Transient",
    "Exciter",         "Stereo Enhancer", "Compressor", "De-Esser", "Tape Simulator", "Rotary Speaker",
    "Amplifier",       "Cabinet",     "Wah-Wah",        "Phaser",   "Distortion", "Octaver",
    "Chorus",          "Flanger",     "Tremolo",        "Vibrato",  "Sampler"};

// The parameter is compared exactly with the name in the document. An empty label means the
// parameter stands for the effect as a whole, so a target on an EQ's low_solo is described as just
// "EQ".
struct LabelRow {
  const char* parameter;
  const char* label;
};

// Ties one set of label rows to the effect codes that share it. The row count is deduced from the
// array, so adding a row needs no other change.
struct LabelTable {
  // Room for five codes; a sixth would write past the array, which the compiler rejects because
  // the tables are constexpr.
  int types[5];
  template <size_t N>
  constexpr LabelTable(std::initializer_list<int> t, const LabelRow (&r)[N]) : types{}, rows(r), count(N) {
    int i = 0;
    for (int v : t) types[i++] = v;
    // Unused places must not stay 0, since that is the code of the first effect row; -1 is no
    // row's code.
    for (; i < 5; ++i) types[i] = -1;
  }
  const LabelRow* rows;
  size_t count;
};

// Gain, Q, mode and switch of a band share one label, and the three middle bands are all "Mid", so
// moving several of them is described once. Frequencies keep a label of their own ending in "
// Freq", which DetailMap can merge with the plain band name.
constexpr LabelRow kLabels0[] = {
    {"low_mode", "Low"}, {"low_gain", "Low"}, {"low_freq", "Low Freq"}, {"low_q", "Low"},
    {"mid1_gain", "Mid"}, {"mid1_freq", "Mid Freq"}, {"mid1_q", "Mid"}, {"mid2_gain", "Mid"},
    {"mid2_freq", "Mid Freq"}, {"mid2_q", "Mid"}, {"mid3_gain", "Mid"}, {"mid3_freq", "Mid Freq"},
    {"mid3_q", "Mid"}, {"high_mode", "High"}, {"high_gain", "High"}, {"high_freq", "High Freq"},
    {"high_q", "High"}, {"level", ""}, {"low_onoff", "Low"}, {"mid1_onoff", "Mid"},
    {"mid2_onoff", "Mid"}, {"mid3_onoff", "Mid"}, {"high_onoff", "High"}, {"low_solo", ""},
    {"mid1_solo", ""}, {"mid2_solo", ""}, {"mid3_solo", ""}, {"high_solo", ""}};
// controlDescription cuts the first four characters, "LPF " or "HPF ", and uses them to pick the
// filter's code. Labels here must keep one of these prefixes.
constexpr LabelRow kLabels1[] = {
    {"lpf_freq", "LPF Freq"}, {"lpf_order", "LPF Order"}, {"hpf_freq", "HPF Freq"},
    {"hpf_order", "HPF Order"}, {"lpf_onoff", "LPF On/Off"}, {"hpf_onoff", "HPF On/Off"},
    {"lpf_solo", "HPF On/Off"}, {"hpf_solo", "LPF On/Off"}};
constexpr LabelRow kLabels2[] = {
    {"sidechain", "Side Chain HPF"}, {"parallel", "Mix"}};
constexpr LabelRow kLabels3[] = {
    {"auto_eq", "Auto EQ"}};
constexpr LabelRow kLabels4[] = {
    {"antialias", "Anti-Alias"}};
constexpr LabelRow kLabels5[] = {
    {"gate_thresh", "Threshold"}, {"exp_thresh", "Expander Threshold"}, {"low_cut", "Low Cut"},
    {"high_cut", "High Cut"}};
constexpr LabelRow kLabels6[] = {
    {"wow", "Wow/Flutter"}};
constexpr LabelRow kLabels7[] = {
    {"stereo", "Stereo Width"}};
constexpr LabelRow kLabels8[] = {
    {"time-synced", "Tempo Sync On/Off"}, {"time-bpm", "Time"},
    {"predelay-synced", "Predelay Tempo Sync On/Off"}, {"predelay-bpm", "Predelay"},
    {"wet", "Wet/Dry"}};
constexpr LabelRow kLabels9[] = {
    {"wet", "Wet/Dry"}};
constexpr LabelRow kLabels10[] = {
    {"wow-flut", "Wow/Flutter"}, {"dist", "Distortion"}, {"dry", "Dry Level"},
    {"stereo_flip", "Stereo Flip"}, {"reverse", "Reverse On/Off"}};
constexpr LabelRow kLabels11[] = {
    {"dry", "Dry Level"}, {"stereo_flip", "Stereo Flip"}, {"reverse", "Reverse On/Off"}};
constexpr LabelRow kLabels12[] = {
    {"ultra_lo", "Ultra Lo On/Off"}, {"ultra_hi", "Ultra Hi On/Off"}, {"midrange", "Mid"},
    {"mid_freq", "Mid Freq"}};
constexpr LabelRow kLabels13[] = {
    {"polar", "Polarity"}};
constexpr LabelRow kLabels14[] = {
    {"x_pos", "Mic X Position"}, {"z_pos", "Mic Z Position"}};
constexpr LabelRow kLabels15[] = {
    {"lo-hi", "Low/High Balance"}, {"version", "Mono Version"}};
constexpr LabelRow kLabels16[] = {
    {"oct1", "Octave -1 Level"}, {"oct2", "Octave -2 Level"}, {"dry", "Dry Level"}};
constexpr LabelRow kLabels17[] = {
    {"wet", "Wet/Dry"}};
constexpr LabelRow kLabels18[] = {
    {"colour", "Color"}, {"wet", "Wet/Dry"}};
constexpr LabelRow kLabels19[] = {
    {"bright", "Brightness"}};
constexpr LabelRow kLabels20[] = {
    {"freq0", "Bands 1-2 Freq"}, {"freq1", "Bands 2-3 Freq"}, {"freq2", "Bands 3-4 Freq"},
    {"master_gain", "Master Gain"}, {"master_level", "Master Level"}, {"parallel", "Mix"},
    {"0drive", "Band 1 Drive"}, {"1drive", "Band 2 Drive"}, {"2drive", "Band 3 Drive"},
    {"3drive", "Band 4 Drive"}, {"0attack", "Band 1 Attack"}, {"1attack", "Band 2 Attack"},
    {"2attack", "Band 3 Attack"}, {"3attack", "Band 4 Attack"}, {"0release", "Band 1 Release"},
    {"1release", "Band 2 Release"}, {"2release", "Band 3 Release"}, {"3release", "Band 4 Release"},
    {"0ratio", "Band 1 Ratio"}, {"1ratio", "Band 2 Ratio"}, {"2ratio", "Band 3 Ratio"},
    {"3ratio", "Band 4 Ratio"}, {"0Level", "Band 1 Level"}, {"1Level", "Band 2 Level"},
    {"2Level", "Band 3 Level"}, {"3Level", "Band 4 Level"}, {"solo1", ""}, {"solo2", ""},
    {"solo3", ""}, {"solo4", ""}, {"0thresh", "Band 1 Threshold"}, {"1thresh", "Band 2 Threshold"},
    {"2thresh", "Band 3 Threshold"}, {"3thresh", "Band 4 Threshold"}, {"sidechain", "Side Chain HPF"}};
constexpr LabelRow kLabels21[] = {
    {"center_freq", "Center Freq"}, {"flavour", "Digital/Analog"},
    {"modulation_source", "Modulation Source"}, {"modulation_mnt", "Modulation Amount"},
    {"lfo_speed", "Speed"}, {"lfo_waveform", "LFO Waveform"}, {"lfo_sync_soeed", "Speed"},
    {"env_release", "Release"}, {"sequence_speed", "Speed"}, {"sequence_sync_speed", "Speed"}};
constexpr LabelRow kLabels22[] = {
    {"mixa", "Mix"}, {"mixb", "Mix"}, {"reg_on", "Regen On/Off"}, {"reg_col", "Regen Color"},
    {"reg_tap", "Regen Tap"}, {"reg1", "Tap 1 Assign"}, {"reg2", "Tap 2 Assign"},
    {"reg3", "Tap 3 Assign"}, {"reg4", "Tap 4 Assign"}, {"reg5", "Tap 5 Assign"},
    {"reg6", "Tap 6 Assign"}, {"del_fix", "Fixed Delay"}, {"del_mix", "CV Mix"},
    {"del_sweep", "Sweep"}, {"del_mod", "Sweep Mod"}};
constexpr LabelRow kLabels23[] = {
    {"pre_gain", "Gain Trim"}};
// All five bands read "EQ", so a control that moves several of them mentions it once.
constexpr LabelRow kLabels24[] = {
    {"band0", "EQ"}, {"band1", "EQ"}, {"band2", "EQ"}, {"band3", "EQ"}, {"band4", "EQ"}};
constexpr LabelRow kLabels25[] = {
    {"dry", "Dry Level"}, {"wet", "Wet Level"}};
constexpr LabelRow kLabels26[] = {
    {"dry", "Dry Level"}, {"wet", "Wet Level"}, {"delay_l", "Delay Left"},
    {"dell-synced", "Left Delay Tempo Sync On/Off"}, {"dell-bpm", "Delay Left"},
    {"regen_l", "Regen Left"}, {"delay_r", "Delay Right"},
    {"delr-synced", "Right Delay Tempo Sync On/Off"}, {"delr-bpm", "Delay Right"},
    {"regen_r", "Regen Right"}, {"reverse", "Reverse On/Off"}};
constexpr LabelRow kLabels27[] = {
    {"bass_mode", "Bass Mode"}, {"tru_bass", "Bass"}, {"wow", "Width"}};
// After the prefix is cut, the rest still tells mid from side: "LPF Side Freq" becomes "Side Freq"
// under the low-pass code.
constexpr LabelRow kLabels28[] = {
    {"lpf_freq_mid", "LPF Mid Freq"}, {"lpf_order_mid", "LPF Mid Order"},
    {"hpf_freq_mid", "HPF Mid Freq"}, {"hpf_order_mid", "HPF Mid Order"},
    {"lpf_freq_side", "LPF Side Freq"}, {"lpf_order_side", "LPF Side Order"},
    {"hpf_freq_side", "HPF Side Freq"}, {"hpf_order_side", "HPF Side Order"},
    {"lpf_onoff", "LPF On/Off"}, {"hpf_onoff", "HPF On/Off"}, {"lpf_solo", "HPF On/Off"},
    {"hpf_solo", "LPF On/Off"}};
// The first word is the mid or side signal and the second the band, so "Mid Mid" is the middle
// band of the mid signal. The band labels must agree with kMsBands in DetailMap, or a band and its
// frequency are no longer merged.
constexpr LabelRow kLabels29[] = {
    {"m_low_gain", "Mid Low"}, {"m_low_freq", "Mid Low Freq"}, {"m_low_q", "Mid Low"},
    {"m_low_mode", "Mid Low"}, {"m_mid1_gain", "Mid Mid"}, {"m_mid1_freq", "Mid Mid Freq"},
    {"m_mid1_q", "Mid Mid"}, {"m_mid2_gain", "Mid Mid"}, {"m_mid2_freq", "Mid Mid Freq"},
    {"m_mid2_q", "Mid Mid"}, {"m_mid3_gain", "Mid Mid"}, {"m_mid3_freq", "Mid Mid Freq"},
    {"m_mid3_q", "Mid Mid"}, {"m_high_gain", "Mid High"}, {"m_high_freq", "Mid High Freq"},
    {"m_high_q", "Mid High"}, {"m_high_mode", "Mid High"}, {"s_low_gain", "Side Low"},
    {"s_low_freq", "Side Low Freq"}, {"s_low_q", "Side Low"}, {"s_low_mode", "Side Low"},
    {"s_mid1_gain", "Side Mid"}, {"s_mid1_freq", "Side Mid Freq"}, {"s_mid1_q", "Side Mid"},
    {"s_mid2_gain", "Side Mid"}, {"s_mid2_freq", "Side Mid Freq"}, {"s_mid2_q", "Side Mid"},
    {"s_mid3_gain", "Side Mid"}, {"s_mid3_freq", "Side Mid Freq"}, {"s_mid3_q", "Side Mid"},
    {"s_high_gain", "Side High"}, {"s_high_freq", "Side High Freq"}, {"s_high_q", "Side High"},
    {"s_high_mode", "Side High"}, {"low_onoff", "Low"}, {"mid1_onoff", "Mid"}, {"mid2_onoff", "Mid"},
    {"mid3_onoff", "Mid"}, {"high_onoff", "High"}};
constexpr LabelRow kLabels30[] = {
    {"mid_threshold", "Mid Threshold"}, {"mid_attack", "Mid Attack"}, {"mid_release", "Mid Release"},
    {"mid_ratio", "Mid Ratio"}, {"mid_makeup", "Mid Makeup"}, {"side_threshold", "Side Threshold"},
    {"side_attack", "Side Attack"}, {"side_release", "Side Release"}, {"side_ratio", "Side Ratio"},
    {"side_makeup", "Side Makeup"}, {"side_sidechain", "Side Side Chain HPF"}, {"parallel", "Mix"}};
constexpr LabelRow kLabels31[] = {
    {"mid_threshold", "Mid Threshold"}, {"mid_release", "Mid Release"}, {"mid_auto_eq", "Mid Auto EQ"},
    {"side_threshold", "Side Threshold"}, {"side_release", "Side Release"},
    {"side_auto_eq", "Side Auto EQ"}};
constexpr LabelRow kLabels32[] = {
    {"dry", "Dry Level"}, {"m2octave", "Octave -2 Level"}, {"m1octave", "Octave -1 Level"},
    {"p1octave", "Octave +1 Level"}, {"p2octave", "Octave +2 Level"}, {"cutoff", "LPF Freq"},
    {"q", "LPF Resonance"}, {"detune", "Detuning"}, {"dry_in_atk", "Dry Attack Processing On/Off"}};
constexpr LabelRow kLabels33[] = {
    {"stereo-lnk", "Stereo Link"}};
constexpr LabelRow kLabels34[] = {
    {"in", "Input"}, {"bright", "Bright On/Off"}, {"midfreq", "Mid Freq"},
    {"multifilter", "Multi-Filter"}, {"compronoff", "Compression On/Off"}, {"master", "Master Volume"}};
constexpr LabelRow kLabels35[] = {
    {"inp", "Input"}, {"mode", "Bright On/Off"}};
constexpr LabelRow kLabels36[] = {
    {"midinote", "Note"}, {"triggr_onoff", "Trigger On/Off"}, {"random", "Random Start On/Off"},
    {"on_thresh", "Start Threshold"}, {"off_thresh", "Stop Threshold"}};
constexpr LabelRow kLabels37[] = {
    {"p1", "Dimension 1 On/Off"}, {"p2", "Dimension 2 On/Off"}, {"p3", "Dimension 3 On/Off"},
    {"p4", "Dimension 4 On/Off"}};
constexpr LabelRow kLabels38[] = {
    {"dist_type", "Dist Type"}, {"outdamp", "Level"}};
constexpr LabelRow kLabels39[] = {
    {"input", "Input Gain"}, {"output", "Level"}, {"midside", "Mid/Side On/Off"},
    {"side-input", "Side Input Gain"}, {"side-output", "Side Level"}, {"side-attack", "Side Attack"},
    {"side-release", "Side Release"}, {"side-ratio", "Side Ratio"}};
constexpr LabelRow kLabels40[] = {
    {"vert_gain", "Left or Mid Gain"}, {"vert_thresh", "Left or Mid Threshold"},
    {"vert_dc_thresh", "Left or Mid DC Threshold"}, {"vert_mode", "Left or Mid Time Constant"},
    {"lat_gain", "Right or Side Gain"}, {"lat_thresh", "Right or Side Threshold"},
    {"lat_dc_thresh", "Right or Side DC Threshold"}, {"lat_mode", "Right or Side Time Constant"},
    {"parallel", "Mix"}, {"stereo", "Stereo Mode or Mid/Side Mode"}};
constexpr LabelRow kLabels41[] = {
    {"input", "Input Gain"}, {"high-mute", "High Mute"}, {"high-gain", "High Gain"},
    {"high-freq", "High Freq"}, {"mid-mute", "Mid Mute"}, {"mid-gain", "Mid Gain"},
    {"mid-freq", "Mid Freq"}, {"mid-q", "Mid Q Low/High"}, {"low-mute", "Low Mute"},
    {"low-gain", "Low Gain"}, {"low-freq", "Low Freq"}, {"hpf-bypass", "HPF Bypass"},
    {"hpf-freq", "HPF Freq"}, {"lpf-bypass", "LPF Bypass"}, {"lpf-freq", "LPF Freq"}};
constexpr LabelRow kLabels42[] = {
    {"automku", "Auto-Makeup On/Off"}};
constexpr LabelRow kLabels43[] = {
    {"filter", "Low Filter"}};
constexpr LabelRow kLabels44[] = {
    {"master", "Level"}};
constexpr LabelRow kLabels45[] = {
    {"mid-low", "Low Mid"}, {"mid-high", "High Mid"}, {"master", "Level"}};
constexpr LabelRow kLabels46[] = {
    {"master", "Level"}, {"band0", "EQ"}, {"band1", "EQ"}, {"band2", "EQ"}, {"band3", "EQ"},
    {"band4", "EQ"}, {"band5", "EQ"}, {"band6", "EQ"}};
constexpr LabelRow kLabels47[] = {
    {"lo-hi", "Low/High Balance"}, {"bass-slow", "Bass Speed"}, {"bass-fast", "Bass Speed"},
    {"horn-slow", "Horn Speed"}, {"horn-fast", "Horn Speed"}};
constexpr LabelRow kLabels48[] = {
    {"peak_red", "Peak Reduction"}, {"parallel", "Mix"}, {"out_level", "Level"}};
constexpr LabelRow kLabels49[] = {
    {"mod", "Model Blend"}};
constexpr LabelRow kLabels50[] = {
    {"input", "Input Low/High"}, {"master", "Level"}};
// Each code stands in at most one row. A code without a row, such as 17, is legal: parameterLabel
// then shows the parameter's own name with a capital first letter.
constexpr LabelTable kLabelTables[] = {
    {{2}, kLabels0},
    {{3, 4, 5}, kLabels1},
    {{6}, kLabels2},
    {{7}, kLabels3},
    {{8, 69}, kLabels4},
    {{10}, kLabels5},
    {{11}, kLabels6},
    {{12}, kLabels7},
    {{13}, kLabels8},
    {{14}, kLabels9},
    {{15}, kLabels10},
    {{16}, kLabels11},
    {{19}, kLabels12},
    {{23}, kLabels13},
    {{24, 25}, kLabels14},
    {{27}, kLabels15},
    {{28}, kLabels16},
    {{32}, kLabels17},
    {{33}, kLabels18},
    {{34}, kLabels19},
    {{36, 60}, kLabels20},
    {{39}, kLabels21},
    {{41}, kLabels22},
    {{42}, kLabels23},
    {{43, 44}, kLabels24},
    {{45, 46, 47, 48, 49}, kLabels25},
    {{50}, kLabels26},
    {{51}, kLabels27},
    {{54, 55, 56}, kLabels28},
    {{57}, kLabels29},
    {{58}, kLabels30},
    {{59}, kLabels31},
    {{63}, kLabels32},
    {{64}, kLabels33},
    {{65, 66}, kLabels34},
    {{68}, kLabels35},
    {{70}, kLabels36},
    {{71}, kLabels37},
    {{73}, kLabels38},
    {{74}, kLabels39},
    {{75}, kLabels40},
    {{76}, kLabels41},
    {{77}, kLabels42},
    {{78}, kLabels43},
    {{79}, kLabels44},
    {{80}, kLabels45},
    {{81}, kLabels46},
    {{82}, kLabels47},
    {{84}, kLabels48},
    {{85}, kLabels49},
    {{86, 87}, kLabels50},
};

constexpr int kTypeCount = static_cast<int>(sizeof kEffectTypes / sizeof kEffectTypes[0]);
// Puts kUnknown just past the last row, so looking up its name gives an empty string and its group
// kNoCategoryGroup. Only the number of rows is checked here, not that each stands at its own code.
static_assert(kTypeCount == presettype::kUnknown, "one row per code 0..87");

// Every slot of every document is looked up: by hash, built once.
int typeOfId(const std::string& id) {
  // Built on first use; the language makes that initialization safe between threads, and
  // afterwards the map is only read. Rows without an id are left out, so codes such as 4 and 5 can
  // never come straight from a document.
  static const std::unordered_map<std::string, int> byId = [] {
    std::unordered_map<std::string, int> m;
    for (const EffectTypeRow& row : kEffectTypes)
      if (row.id) m.emplace(row.id, row.code);  // the first row of an id wins (45 before 46)
    return m;
  }();
  const auto it = byId.find(id);
  // An unlisted id gives kUnknown rather than code 0. readEffect therefore still records that the
  // slot holds something.
  return it == byId.end() ? presettype::kUnknown : it->second;
}

bool isKnownType(int type) { return type >= 1 && type <= presettype::kLastKnown; }

// Null means the effect has no labels of its own, which is an ordinary case for parameterLabel.
const LabelTable* labelTableFor(int type) {
  for (const LabelTable& t : kLabelTables)
    for (int v : t.types)
      if (v == type) return &t;
  return nullptr;
}

// Converting a double outside the int range is undefined, so the value is clamped first: 3e9 gives
// 2147483647, and -1.9 is cut to -1. NaN, the one value unequal to itself, gives 0.
int toInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Searching backwards from position 0 can only match at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The channel digit of the first format: 0 and 1 are In and Aux 1, 2 is Out.
int firstFormatChannel(char digit) {
  if (digit == '0' || digit == '1') return digit - '0';
  // Index 2 is the second aux channel, which the first format does not have. readChannels shifts
  // its third channel the same way, so targets and slots meet at the same index.
  if (digit == '2') return 3;
  return -1;
}

// The separator goes only between non-empty pieces: "A", "" and "B" give "A, B".
void joinInto(std::string& out, const std::string& piece, const char* separator) {
  if (piece.empty()) return;
  if (!out.empty()) out += separator;
  out += piece;
}

}  // namespace

// Takes any int; a code outside the table gives an empty string, which NameList then drops.
const char* getEffectTypeName(int type) {
  return type >= 0 && type < kTypeCount ? kEffectTypes[type].name : "";
}

int getCategoryGroup(int type) { return type >= 0 && type < kTypeCount ? kEffectTypes[type].group : kNoCategoryGroup; }

const char* getCategoryName(int group) {
  return group >= 0 && group < kCategoryGroupCount ? kCategoryNames[group] : "";
}

// ---------------------------------------------------------------------------- reading

CastrellPresetParser::CastrellPresetParser(const char* text, size_t size) {
  // Every return up to the version check leaves the object without slots, sends or targets, so the
  // questions can still be asked of a text that is no preset.
  if (!text) return;
  XML::Document doc(text, size);
  if (!doc.isValid() || doc.root()->name() != "preset") return;
  const XML::Node& root = *doc.root();
  std::string version;
  if (!root.getAttribute("format_version", &version)) return;
  const int v = parseInt(version.c_str());
  // A version below 1 or above kNewestFormat is refused, as the later branches could misread it.
  // documentVersion is raised to at least 1 in either case.
  isPreset = v >= 1 && v <= kNewestFormat;
  documentVersion = v < 1 ? 1 : v;
  if (!isPreset) return;

  // A send is known by its position among the aux_send elements, so the count runs over the whole
  // document.
  int auxSends = 0;
  for (const auto& child : root.children()) {
    const std::string& name = child->name();
    if (name == "channels") {
      readChannels(*child);
    } else if (name == "global") {
      readGlobal(*child);
    } else if (name == "reserved_tags" || name == "user_tags") {
      readTags(*child);
    } else if (name == "aux_send") {
      readAuxSend(*child, ++auxSends);
    } else if (name == "xfader") {
      readControl(*child, false);
    } else if (name == "auxxfader") {
      readControl(*child, true);
    }
  }
}

// A control that moves a send marks it active wherever it stands in the document; a
// send level only adds to that.
void CastrellPresetParser::readGlobal(const XML::Node& global) {
  // The position in this list is the send's index, and the closing comma is part of each name so
  // that only the field is left after it. "auxsend,in_aux2,level" is cut to "in_aux2,level", which
  // matches index 1 and leaves "level".
  static constexpr const char* kSendNames[kSends] = {"in_aux1,", "in_aux2,", "aux1_aux2,"};
  for (const auto& effect : global.children()) {
    if (effect->name() != "effect" || effect->getAttributeString("id") != "TA_GLOBAL") continue;
    for (const auto& list : effect->children()) {
      if (list->name() != "parameters") continue;
      for (const auto& p : list->children()) {
        std::string name;
        std::string value;
        if (p->name() != "parameter" || !p->getAttribute("name", &name) || !p->getAttribute("user_value", &value))
          continue;
        if (!startsWith(name, "auxsend,")) continue;
        // 8 is the length of "auxsend,".
        const std::string rest = name.substr(8);
        for (int s = 0; s < kSends; ++s) {
          if (!startsWith(rest, kSendNames[s])) continue;
          const std::string field = rest.substr(std::strlen(kSendNames[s]));
          const double number = parseDouble(value.c_str());
          // A level at or below -999.99 counts as off. The result is or-ed in, so a low level
          // never undoes a mark made by a control target read earlier.
          if (field == "level") sendActive[s] = sendActive[s] || number > -999.99;
          else if (field == "split") sendSplit[s] = toInt(number);
        }
      }
    }
  }
}

void CastrellPresetParser::readTags(const XML::Node& list) {
  // Reserved and user tags end up in one list in document order, without a record of which kind
  // each was.
  for (const auto& t : list.children()) {
    if (t->name() == "tag") tags_.push_back({t->getAttributeString("name"), t->getAttributeString("value")});
  }
}

void CastrellPresetParser::readAuxSend(const XML::Node& send, int ordinal) {
  if (ordinal > kSends) return;
  // The first format folds its sends into send 0; later formats use the position, so the second
  // element is send 1.
  const int s = documentVersion == 1 ? 0 : ordinal - 1;
  std::string value;
  if (send.getAttribute("user_value", &value)) sendActive[s] = sendActive[s] || parseDouble(value.c_str()) > -999.99;
  // An explicit split index wins. The older send_post attribute is looked at only when that one is
  // absent, and then "0" becomes split 5 and any other value kNoSplit.
  if (send.getAttribute("aux_split_index", &value)) {
    sendSplit[s] = toInt(parseDouble(value.c_str()));
  } else if (send.getAttribute("send_post", &value)) {
    sendSplit[0] = value == "0" ? 5 : kNoSplit;
  }
}

void CastrellPresetParser::readChannels(const XML::Node& channels) {
  int index = 0;
  for (const auto& channel : channels.children()) {
    if (channel->name() != "channel") continue;
    // In the first format the third channel is Out, so it goes to index 3 and the second aux stays
    // empty. Targets are shifted alike in firstFormatChannel.
    const int c = documentVersion == 1 && index >= 2 ? 3 : index;
    // Only "channel" elements are counted, and the test comes before c is used as an index, so
    // surplus channels are ignored.
    if (index++ >= kChannels) break;
    int slot = 0;
    for (const auto& list : channel->children()) {
      if (list->name() != "slots") continue;
      for (const auto& effect : list->children()) {
        if (effect->name() != "effect") continue;
        if (slot >= kSlots) break;
        // The slot number advances even when readEffect leaves the slot empty. Targets name slots
        // by number, so skipping a dummy or switched-off effect here would make them point at the
        // wrong one.
        readEffect(*effect, c, slot++);
      }
    }
  }
}

void CastrellPresetParser::readEffect(const XML::Node& effect, int channel, int slot) {
  using namespace presettype;
  Slot& s = slots[channel][slot];
  // Starts from a clean slot, so flags from an earlier effect or target at this position do not
  // carry over.
  s = Slot{};
  const int type = typeOfId(effect.getAttributeString("id"));
  if (type == kNone) return;
  // Up to format 4 a switched-off effect is treated as an empty slot. The power attribute decides
  // if it is there, with anything but "1" meaning off; otherwise bypassed="1" does. From format 5
  // on the slot keeps its type, and power is a parameter instead.
  if (documentVersion <= 4) {
    std::string power;
    const bool hasPower = effect.getAttribute("power", &power);
    if ((hasPower && power != "1") || (!hasPower && effect.getAttributeString("bypassed") == "1")) return;
  }
  s.type = type;
  // Both filters count as on until a parameter with the value "0" says otherwise, so documents
  // that leave the switches out need no special case.
  if (type == kLpfHpf || type == kMidSideLpfHpf) s.flags = kLpfOn | kHpfOn;
  // For other effects the type alone is enough, so their parameters, power included, are not read.
  if (type != kLpfHpf && type != kMatchingEq && type != kMidSideLpfHpf) return;
  for (const auto& list : effect.children()) {
    if (list->name() != "parameters") continue;
    for (const auto& p : list->children()) {
      std::string name;
      if (p->name() != "parameter" || !p->getAttribute("name", &name)) continue;
      const std::string value = p->getAttributeString("user_value");
      const double number = parseDouble(value.c_str());
      if (documentVersion >= 5 && name == "power" && value == "0") s.flags |= kPowerOff;
      if (type == kMatchingEq) {
        // Only the slot's type changes. The local type stays kMatchingEq, so the remaining
        // parameters still take this branch and are not read as filter settings.
        if (name == "mode" && value == "1") s.type = kMatchingEqMode1;
        continue;
      }
      // The mid/side filter has two cutoffs per filter, and either one is enough to set the flag.
      const bool lpfFreq = type == kLpfHpf ? name == "lpf_freq" : (name == "lpf_freq_mid" || name == "lpf_freq_side");
      const bool hpfFreq = type == kLpfHpf ? name == "hpf_freq" : (name == "hpf_freq_mid" || name == "hpf_freq_side");
      // The margins of 0.1 treat a cutoff at the end of the range as open despite rounding: a
      // low-pass at 20000 sets nothing, one at 12000 sets kLpfBelowTop. Likewise a high-pass at 20
      // sets nothing and one at 80 does.
      if (lpfFreq && number <= 19999.9) s.flags |= kLpfBelowTop;
      if (hpfFreq && number >= 20.1) s.flags |= kHpfAboveBottom;
      if (name == "lpf_onoff" && value == "0") s.flags &= ~kLpfOn;
      if (name == "hpf_onoff" && value == "0") s.flags &= ~kHpfOn;
    }
  }
}

void CastrellPresetParser::readControl(const XML::Node& element, bool auxCrossfader) {
  // Control 1 is the blend control, which the aux crossfader takes over; an ordinary crossfader
  // picks its own index below.
  int control = 1;
  if (auxCrossfader) {
    auxCrossfaderPresent = true;
    auxCrossfaderEnabled = element.getAttributeString("enabled") == "1";
    // Drops targets that an earlier crossfader put on control 1, so the aux crossfader replaces
    // them instead of adding to them.
    controlTargets[1].clear();
  } else if (documentVersion >= 6) {
    // From format 6 the position decides: the first crossfader is control 0, the second control 1,
    // and a third gets 2 and is turned away by the range check. Older formats carry the number in
    // the index attribute.
    control = crossfaderCount++;
  } else {
    control = parseInt(element.getAttributeString("index").c_str());
  }
  if (control < 0 || control > 1) return;
  controlLabels[control] = element.getAttributeString("label");
  // The targets are the control's "interpolation" children, as the format writes them.
  for (const auto& child : element.children()) {
    if (child->name() != "interpolation") continue;
    std::string lo;
    std::string hi;
    child->getAttribute("min", &lo);
    child->getAttribute("max", &hi);
    // A target whose two ends are equal does not move and must be skipped before readTarget, which
    // marks sends as active. The ends are compared as text, so "0" and "0.0" count as different.
    if (lo == hi) continue;
    ControlTarget t;
    if (readTarget(*child, t)) addTarget(control, t);
  }
}

// Understands three notations, chosen by version: "channel;slot;name" from format 6, spelled-out
// names in format 1, and "e;" or "c;" names in between. All give the same triple, in which kind is
// either a slot index or one of the kKind values for a channel's own controls. False means the
// target is dropped. Naming a send also marks it active, whatever its stored level is.
bool CastrellPresetParser::readTarget(const XML::Node& target, ControlTarget& t) {
  if (documentVersion >= 6) {
    const std::string param = target.getAttributeString("param");
    const size_t a = param.find(';');
    // Each semicolon needs something after it, so both numbers are followed by more text and the
    // name is never empty. "0;2;drive" gives channel 0, slot 2 and "drive".
    if (a == std::string::npos || a + 1 >= param.size()) return false;
    const size_t b = param.find(';', a + 1);
    if (b == std::string::npos || b + 1 >= param.size()) return false;
    const int channel = parseInt(param.substr(0, a).c_str());
    const int slot = parseInt(param.substr(a + 1, b - a - 1).c_str());
    const std::string name = param.substr(b + 1);
    // Channel -200 stands for the sends, with the slot number choosing which. "-200;2;level"
    // becomes channel 1 with the third send's kind, because that send leaves from the first aux;
    // the other two leave from channel 0.
    if (channel == -200 && slot >= 0 && slot <= 2 && name == "level") {
      t = {slot == 2 ? 1 : 0, kKindSend0 + slot, {}};
      sendActive[slot] = true;
      return true;
    }
    // Later code indexes slots with this channel unchecked, so it must be in range here.
    if (channel < 0 || channel >= kChannels) return false;
    if (slot >= 0 && slot < kSlots) {
      t = {channel, slot, name};
      return true;
    }
    // Slot -1 addresses the channel itself rather than an effect in it.
    if (slot == -1) {
      if (name == "volume") t = {channel, kKindVolume, {}};
      else if (name == "pan") t = {channel, kKindPan, {}};
      else if (name == "phase") t = {channel, kKindPhase, {}};
      else return false;
      return true;
    }
    return false;
  }
  const std::string name = target.getAttributeString("name");
  const size_t n = name.size();
  if (documentVersion == 1) {
    // "slot(2-1)gain" has the channel digit at 5, the slot digit at 7 and the parameter from 9 on.
    // It gives channel 3, since digit 2 is Out, slot 1 and "gain". Requiring more than nine
    // characters keeps the parameter from being empty, which would mean the whole effect.
    if (n > 9 && startsWith(name, "slot(") && name[6] == '-' && name[7] >= '0' && name[7] <= '4' && name[8] == ')') {
      const int channel = firstFormatChannel(name[5]);
      if (channel < 0) return false;
      t = {channel, name[7] - '0', name.substr(9)};
      return true;
    }
    if (name == "channelAuxSend-0") {
      t = {0, kKindSend0, {}};
      sendActive[0] = true;
      return true;
    }
    // The prefix is 14 characters long, so the exact length of 15 leaves one channel digit at
    // position 14. The pan name below works the same way with 11 and 12.
    if (n == 15 && startsWith(name, "channelVolume-")) {
      const int channel = firstFormatChannel(name[14]);
      if (channel < 0) return false;
      t = {channel, kKindVolume, {}};
      return true;
    }
    if (n == 12 && startsWith(name, "channelPan-")) {
      const int channel = firstFormatChannel(name[11]);
      if (channel < 0) return false;
      t = {channel, kKindPan, {}};
      return true;
    }
    return false;
  }
  // "e;0;3;1;drive" gives channel 3, slot 1 and "drive". The character at position 2 is not looked
  // at.
  if (n > 8 && name[0] == 'e' && name[1] == ';' && name[3] == ';' && name[5] == ';' && name[7] == ';') {
    if (name[4] < '0' || name[4] > '3' || name[6] < '0' || name[6] > '4') return false;
    t = {name[4] - '0', name[6] - '0', name.substr(8)};
    return true;
  }
  // "c;1;2" is the pan of channel 2: the middle digit chooses the control and the last one the
  // channel.
  if (n == 5 && name[0] == 'c' && name[1] == ';' && name[3] == ';') {
    if (!isDigit(name[2]) || name[4] < '0' || name[4] > '3') return false;
    const int channel = name[4] - '0';
    switch (name[2]) {
      case '0': t = {channel, kKindVolume, {}}; return true;
      case '1': t = {channel, kKindPan, {}}; return true;
      case '2':
      case '3':
      case '4': {
        // Digits 2 to 4 become sends 0 to 2, so "c;3;0" is send 1. Adding the number to kKindSend0
        // relies on the three send kinds being consecutive.
        const int send = name[2] - '2';
        t = {channel, kKindSend0 + send, {}};
        sendActive[send] = true;
        return true;
      }
      default: return false;
    }
  }
  return false;
}

void CastrellPresetParser::addTarget(int control, const ControlTarget& t) {
  using namespace presettype;
  // Only slot kinds may index slots; volume, pan, phase and sends go straight to the list.
  if (t.kind >= 0 && t.kind < kSlots) {
    Slot& s = slots[t.channel][t.kind];
    const std::string& p = t.parameter;
    // A filter that rests fully open or switched off may still be brought in by a control. The
    // moved flags let lowPassActive and highPassActive take that into account when slotCodes asks
    // them.
    if (s.type == kLpfHpf) {
      if (p == "lpf_freq") s.flags |= kLpfFreqMoved;
      if (p == "hpf_freq") s.flags |= kHpfFreqMoved;
    } else if (s.type == kMidSideLpfHpf) {
      if (p == "lpf_freq_mid" || p == "lpf_freq_side") s.flags |= kLpfFreqMoved;
      if (p == "hpf_freq_mid" || p == "hpf_freq_side") s.flags |= kHpfFreqMoved;
    }
    if (s.type == kLpfHpf || s.type == kMidSideLpfHpf) {
      if (p == "lpf_onoff") s.flags |= kLpfSwitchMoved;
      if (p == "hpf_onoff") s.flags |= kHpfSwitchMoved;
    }
  }
  // Stored even if the slot is empty or unknown; controlDescription skips such targets, though
  // hasBlend still sees them.
  controlTargets[control].push_back(t);
}

// ---------------------------------------------------------------------------- asking

bool CastrellPresetParser::channelCounts(int channel) const {
  // Only the first aux channel can be left out: when nothing sends to it while the aux crossfader
  // is enabled. With that crossfader absent or disabled it counts even without an active send.
  return !(channel == 1 && !sendActive[0] && auxCrossfaderEnabled);
}

// Appends none, one or two codes. A combined filter is split into its halves, low-pass first, and
// gives nothing when neither half is active. The output is not cleared here, so callers that reuse
// the vector do that themselves.
void CastrellPresetParser::slotCodes(const Slot& slot, std::vector<int>& out) const {
  using namespace presettype;
  if (!isKnownType(slot.type)) return;
  if (slot.type == kLpfHpf || slot.type == kMidSideLpfHpf) {
    const bool ms = slot.type == kMidSideLpfHpf;
    if (lowPassActive(slot.flags)) out.push_back(ms ? kMidSideLpf : kLpf);
    if (highPassActive(slot.flags)) out.push_back(ms ? kMidSideHpf : kHpf);
    return;
  }
  out.push_back(slot.type);
}

// Codes come in order of first use, channel by channel and slot by slot, each once. Two codes with
// the same display name, such as 18 and 19, both stay, unlike in effectDescription.
std::vector<int> CastrellPresetParser::listCategories() const {
  std::vector<int> list;
  auto add = [&list](int code) {
    if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
  };
  std::vector<int> codes;
  for (int c = 0; c < kChannels; ++c) {
    if (!channelCounts(c)) continue;
    for (const Slot& s : slots[c]) {
      codes.clear();
      slotCodes(s, codes);
      for (int code : codes) {
        add(code);
        // Both Punch Box rows share one id and the lookup finds only the first. The second code is
        // added here so that the preset is listed under its other group too.
        if (code == presettype::kPunchBox) add(presettype::kPunchBoxEq);
      }
    }
  }
  return list;
}

namespace {

// Effect names of the slots walked, each name once, joined by ", ".
struct NameList {
  std::vector<std::string> names;
  void add(const char* name) {
    // Compared by name, not by code, so two different amplifier models give a single "Amplifier".
    if (*name && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  std::string joined() const {
    std::string out;
    for (const std::string& n : names) joinInto(out, n, ", ");
    return out;
  }
};

}  // namespace

// A preset without any countable effect gives an empty string here, not the "Clean Signal" of
// channelDescription.
std::string CastrellPresetParser::effectDescription() const {
  NameList list;
  std::vector<int> codes;
  for (int c = 0; c < kChannels; ++c) {
    if (!channelCounts(c)) continue;
    for (const Slot& s : slots[c]) {
      codes.clear();
      slotCodes(s, codes);
      for (int code : codes) list.add(getEffectTypeName(code));
    }
  }
  return list.joined();
}

// The caller must pass a channel in range, and channelCounts is not consulted. In blendDescription
// that makes no difference, as the aux crossfader is disabled there and channel 1 counts anyway.
std::string CastrellPresetParser::channelDescription(int channel) const {
  NameList list;
  std::vector<int> codes;
  for (const Slot& s : slots[channel]) {
    codes.clear();
    slotCodes(s, codes);
    for (int code : codes) list.add(getEffectTypeName(code));
  }
  return list.names.empty() ? std::string("Clean Signal") : list.joined();
}

bool CastrellPresetParser::hasBlend() const {
  // With the aux crossfader present but disabled, the blend is the first aux channel itself, so
  // its send decides and the targets of control 1 are ignored. blendDescription makes the same
  // choice; the two must be changed together.
  if (auxCrossfaderPresent && !auxCrossfaderEnabled) return sendActive[0];
  return !controlTargets[1].empty();
}

std::string CastrellPresetParser::blendDescription() const {
  if (auxCrossfaderPresent && !auxCrossfaderEnabled) return sendActive[0] ? channelDescription(1) : std::string();
  return controlTargets[1].empty() ? std::string() : controlDescription(1);
}

// Works for slot targets only, because kind is used as a slot index; controlDescription checks
// that first. An empty result means the effect as a whole.
std::string CastrellPresetParser::parameterLabel(const ControlTarget& t) const {
  if (t.parameter.empty()) return {};
  const int type = slots[t.channel][t.kind].type;
  if (type == presettype::kMatchingEq || type == presettype::kMatchingEqMode1) return {};
  // The effect's own table comes before the general rules, so it could give "power" a different
  // wording. A matching row with an empty label also ends the search.
  if (const LabelTable* table = labelTableFor(type)) {
    for (size_t i = 0; i < table->count; ++i)
      if (t.parameter == table->rows[i].parameter) return table->rows[i].label;
  }
  if (t.parameter == "power") return "Bypass";
  std::string label = t.parameter;
  // The parameter is not empty here, so the first character exists. Only a to z is changed:
  // "drive" becomes "Drive", while a name starting with a digit stays as it is.
  if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

namespace {

// Collects what a control moves, per effect code in order of first mention. An empty detail list
// means the whole effect; code 0 holds words such as "Pan" that belong to no effect.
struct DetailMap {
  std::vector<std::pair<int, std::vector<std::string>>> entries;

  // The shorter of a band name and the same band's " Freq" label stands for both.
  static bool bandPair(int type, const std::string& shorter, const std::string& longer) {
    static constexpr const char* kEqBands[] = {"Low", "Mid", "High"};
    static constexpr const char* kMsBands[] = {"Mid Low", "Mid Mid", "Mid High", "Side Low", "Side Mid", "Side High"};
    // "Low" and "Low Freq" are a pair for the EQ, but "Low" and "Mid Freq" are not. Other effects
    // never merge, even if their labels look alike.
    if (longer != shorter + " Freq") return false;
    if (type == presettype::kEq) {
      for (const char* b : kEqBands)
        if (shorter == b) return true;
    } else if (type == presettype::kMidSideEq) {
      for (const char* b : kMsBands)
        if (shorter == b) return true;
    }
    return false;
  }

  // Adding "Low Freq", "Low" and "High" for an EQ leaves "Low" and "High", as the plain band name
  // replaces its frequency. An empty label then clears the list to mean the whole effect.
  void add(int type, const std::string& label) {
    auto it = std::find_if(entries.begin(), entries.end(), [type](const auto& e) { return e.first == type; });
    if (it == entries.end()) {
      entries.push_back({type, {}});
      if (!label.empty()) entries.back().second.push_back(label);
      return;
    }
    std::vector<std::string>& details = it->second;
    if (label.empty()) {
      details.clear();
      return;
    }
    // An existing entry with no details already covers everything, so adding a label would narrow
    // it again.
    if (details.empty()) return;  // the whole effect is meant already
    for (std::string& d : details) {
      if (d == label) return;
      if (bandPair(type, label, d)) {
        d = label;
        return;
      }
      // The reverse order of the same merge: with "Low" already listed, "Low Freq" adds nothing.
      if (bandPair(type, d, label)) return;
    }
    details.push_back(label);
  }
};

// Gives the plain EQ bands their order from low to high; -1 marks labels that are not just a band.
int bandOrder(const std::string& d) {
  if (d == "Low") return 0;
  if (d == "Mid") return 1;
  if (d == "High") return 2;
  return -1;
}

std::string writeEntry(int type, const std::vector<std::string>& details) {
  // These words have no effect name to stand behind, so they are all listed, however many there
  // are.
  if (type == 0) {
    std::string out;
    for (const std::string& d : details) joinInto(out, d, ", ");
    return out;
  }
  std::string out = getEffectTypeName(type);
  // With no details or more than two, the name alone is used: an EQ with "Low", "Mid" and "High"
  // is written as "EQ".
  if (details.empty() || details.size() > 2) return out;
  out += ' ';
  if (details.size() == 1) return out + details[0];
  const std::string& a = details[0];
  const std::string& b = details[1];
  if (type == presettype::kEq) {
    const int oa = bandOrder(a);
    const int ob = bandOrder(b);
    // Two plain bands are put in frequency order, so "High" then "Low" gives "EQ Low/High".
    // DetailMap keeps labels unique, so the two ranks always differ.
    if (oa >= 0 && ob >= 0) return out + (oa < ob ? a + "/" + b : b + "/" + a);
    const bool spaceA = a.find(' ') != std::string::npos;
    const bool spaceB = b.find(' ') != std::string::npos;
    // The label with a space goes first: "Low" and "Mid Freq" give "EQ Mid Freq and Low".
    if (spaceB && !spaceA) return out + b + " and " + a;
  }
  return out + a + " and " + b;
}

}  // namespace

// Works in two passes. Slot targets add their labels to the map and level targets on aux channels
// only mark the channel; then the effects of the marked channels are added as a whole. The mask
// keeps the index at 0 or 1 for any argument.
std::string CastrellPresetParser::controlDescription(int control) const {
  using namespace presettype;
  const std::vector<ControlTarget>& targets = controlTargets[control & 1];
  if (targets.empty()) return {};
  DetailMap map;
  bool marked[kChannels] = {};
  for (const ControlTarget& t : targets) {
    if (t.channel < 0 || t.channel >= kChannels || !channelCounts(t.channel)) continue;
    if (t.kind >= 0 && t.kind < kSlots) {
      int type = slots[t.channel][t.kind].type;
      if (!isKnownType(type)) continue;
      std::string label = parameterLabel(t);
      // Moves the filter's name from the label into the code. "LPF Freq" becomes the low-pass code
      // with the label "Freq", so the two halves of one slot get separate entries, each with its
      // own details.
      if ((type == kLpfHpf || type == kMidSideLpfHpf) && label.size() > 4 &&
          (startsWith(label, "LPF ") || startsWith(label, "HPF "))) {
        const bool low = label[0] == 'L';
        type = type == kLpfHpf ? (low ? kLpf : kHpf) : (low ? kMidSideLpf : kMidSideHpf);
        label.erase(0, 4);
      }
      map.add(type, label);
      continue;
    }
    switch (t.kind) {
      case kKindPan: map.add(0, "Pan"); break;
      case kKindPhase: map.add(0, "Phase"); break;
      case kKindVolume:
        // The input's volume is an ordinary level, while an aux channel's volume fades in whatever
        // effects sit there. The volume of channel 3 adds nothing.
        if (t.channel == 0) {
          map.add(0, "Level");
        } else if (t.channel == 1) {
          marked[1] = true;
          // The second aux is heard along with the first when it is fed from it by an active send
          // without a split.
          if (sendActive[2] && sendSplit[2] == kNoSplit && channelCounts(2)) marked[2] = true;
        } else if (t.channel == 2 && channelCounts(2)) {
          marked[2] = true;
        }
        break;
      // A send is described by the channel it feeds: send 0 by the first aux, sends 1 and 2 by the
      // second. readTarget has already marked send 0 active, so channel 1 counts here.
      case kKindSend0: marked[1] = true; break;
      case kKindSend1:
      case kKindSend2: marked[2] = true; break;
      default: break;
    }
  }
  std::vector<int> codes;
  for (int c : {1, 2}) {
    if (!marked[c]) continue;
    for (const Slot& s : slots[c]) {
      codes.clear();
      slotCodes(s, codes);
      // The empty label marks the whole effect and removes single details that the first pass may
      // have collected for the same code.
      for (int code : codes) map.add(code, {});
    }
  }
  std::string out;
  for (const auto& [type, details] : map.entries) joinInto(out, writeEntry(type, details), ", ");
  // A marked aux channel without effects still brings in a signal, hence "Clean Signal". The dash
  // is for targets that gave nothing to name, such as only the volume of channel 3.
  if (out.empty()) return marked[1] || marked[2] ? "Clean Signal" : "-";
  return out;
}
