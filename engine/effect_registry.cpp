/*
 * Keeps a constant table with one row for each effect type and answers questions about it. A row
 * ties a numeric code to the type's catalogue names, the function that creates it, its parameter
 * table, its family and its fixed info, so one entry describes a type to the rest of the engine.
 * dspEffectType finds a row by binary search, which works only because the rows stand in ascending
 * code order; a compile-time check holds them to that. dspCreatedTypeCodes gives the codes of the
 * rows that have a creator, from a list built once on first use. A new type needs its header
 * included above and its row put at the place its code demands.
 */
#include "engine/effect_registry.h"

#include <algorithm>

#include "effects/amp_drive/aural_exciter.h"
#include "effects/amp_drive/bass_amp.h"
#include "effects/amp_drive/bass_amp_500.h"
#include "effects/amp_drive/bass_cabinet.h"
#include "effects/amp_drive/bass_drive.h"
#include "effects/amp_drive/bit_crusher.h"
#include "effects/amp_drive/cabinet_ir.h"
#include "effects/amp_drive/console_emulator.h"
#include "effects/amp_drive/distortion.h"
#include "effects/amp_drive/drive_pedal.h"
#include "effects/amp_drive/dual_gang_overdrive.h"
#include "effects/amp_drive/guitar_amp.h"
#include "effects/amp_drive/preamp_tone.h"
#include "effects/amp_drive/rotary_speaker.h"
#include "effects/amp_drive/solid_state_amp.h"
#include "effects/amp_drive/tape_machine.h"
#include "effects/amp_drive/tape_simulator.h"
#include "effects/amp_drive/tube_amp.h"
#include "effects/amp_drive/tube_distortion.h"
#include "effects/amp_drive/tweed_amp.h"
#include "effects/eq_dynamics/auto_makeup_compressor.h"
#include "effects/eq_dynamics/band_eq.h"
#include "effects/eq_dynamics/compressor.h"
#include "effects/eq_dynamics/console_eq.h"
#include "effects/eq_dynamics/creative_filter.h"
#include "effects/eq_dynamics/cut_filter.h"
#include "effects/eq_dynamics/de_esser.h"
#include "effects/eq_dynamics/enhancer.h"
#include "effects/eq_dynamics/fet_compressor.h"
#include "effects/eq_dynamics/frequency_gate.h"
#include "effects/eq_dynamics/limiter.h"
#include "effects/eq_dynamics/limiter143.h"
#include "effects/eq_dynamics/mastering_limiter.h"
#include "effects/eq_dynamics/matching_eq.h"
#include "effects/eq_dynamics/multiband_compressor.h"
#include "effects/eq_dynamics/noise_reduction.h"
#include "effects/eq_dynamics/optical_leveller.h"
#include "effects/eq_dynamics/parametric_eq.h"
#include "effects/eq_dynamics/transient_designer.h"
#include "effects/eq_dynamics/vari_mu.h"
#include "effects/eq_dynamics/w495b_eq.h"
#include "effects/mod_space/auto_wah.h"
#include "effects/mod_space/bass_chorus.h"
#include "effects/mod_space/chorus_family.h"
#include "effects/mod_space/digital_echo.h"
#include "effects/mod_space/dimension_chorus.h"
#include "effects/mod_space/hall_reverb.h"
#include "effects/mod_space/inverse_reverb.h"
#include "effects/mod_space/ir_reverb.h"
#include "effects/mod_space/multitap_delay.h"
#include "effects/mod_space/nonlinear_reverb.h"
#include "effects/mod_space/octave_divider.h"
#include "effects/mod_space/output_channel.h"
#include "effects/mod_space/phaser.h"
#include "effects/mod_space/plate_reverb.h"
#include "effects/mod_space/poly_octave.h"
#include "effects/mod_space/room_reverb.h"
#include "effects/mod_space/spring_reverb.h"
#include "effects/mod_space/stereo_enhancer.h"
#include "effects/mod_space/string_ensemble.h"
#include "effects/mod_space/tape_delay.h"
#include "effects/mod_space/tremolo.h"
#include "engine/global_params.h"
#include "engine/pass_through.h"
#include "engine/sample_player.h"

namespace {

using F = DspFamily;
using M = DspMixOffset;

// Fits a creator that takes no argument to the table's create signature, which passes the type
// code. The creator is a template argument, so each one gets a function of its own whose address
// can stand in the constant table without any stored state. createDrivePedalEffect goes into its
// rows directly because it needs the code to choose its model.
template <DspEffect* (*Create)()>
DspEffect* plain(int) {
  // The code is dropped here, so a creator wrapped this way cannot tell which row it was called
  // through. Two types that share a class therefore need two creators, as the 8x10 and 1x15 bass
  // cabinets have.
  return Create();
}

// Takes the parameter table and its length from the constants of the effect class, so a row cannot
// pair one class's table with another's count by accident. Rows that need such a pairing spell the
// two out: the second Leslie uses the same kParams as the first with kReflectionRows as its
// length, and the threshold version of the multiband compressor has its own kParams with the row
// count of MultibandCompressorEffect.
template <class T>
constexpr DspRowTable rowsOf() {
  // The order matters, table first and count second. Nothing here compares the count with the real
  // length of kParams, so the class has to keep the two in step.
  return {T::kParams, T::kRowCount};
}

// The rows must stay in ascending order of code, not grouped by family or name. A field that a row
// leaves out takes its default, and some code depends on that: the kTypeGlobal row names no
// creator, so its create is null, and it serves only to describe the global parameters. Several
// rows, such as kTypeBandEq, have no catalogue name, while kTypeAmpModel has four for one code.
// Designated initialisers must follow the order in which DspEffectType declares its members, so a
// new field goes in its declared place. weightAdd comes on top of kDspDefaultWeight, as the spring
// reverb's sum shows.
constexpr DspEffectType kTypes[] = {
    // The drive pedals create the model their code names and convert through the one table
    // of five rows whose ranges every model's own table shares.
    {.code = kTypeTubeScreamerPedal, .catalogIds = {"tube_screamer"}, .create = createDrivePedalEffect,
     .table = {DrivePedalEffect::kFiveRows, DrivePedalEffect::kRowCount}, .family = F::kAmpDrive,
     .info = {.group = 1, .latency = 12}},
    {.code = kTypeMetalPlanet, .catalogIds = {"TA_METALPLANET"}, .create = createDrivePedalEffect,
     .table = {DrivePedalEffect::kFiveRows, DrivePedalEffect::kRowCount}, .family = F::kAmpDrive,
     .info = {.group = 1, .latency = 12}},
    {.code = kTypeFuzzFace, .catalogIds = {"TA_FUZZRACE"}, .create = createDrivePedalEffect,
     .table = {DrivePedalEffect::kFiveRows, DrivePedalEffect::kRowCount}, .family = F::kAmpDrive,
     .info = {.group = 1, .latency = 12}},
    {.code = kTypeBigMuff, .catalogIds = {"TA_BIGM"}, .create = createDrivePedalEffect,
     .table = {DrivePedalEffect::kFiveRows, DrivePedalEffect::kRowCount}, .family = F::kAmpDrive,
     .info = {.group = 1, .latency = 12}},
    {.code = kTypeDistortion, .catalogIds = {"TA_DIST"}, .create = plain<createDistortionEffect>,
     .table = rowsOf<DistortionEffect>(), .family = F::kAmpDrive, .info = {.group = 1, .latency = 12}},
    {.code = kTypeChorus, .catalogIds = {"TA_HARBECK_CHORUS"}, .create = plain<createChorusEffect>,
     .table = rowsOf<ChorusEffect>(), .family = F::kModSpace, .info = {.group = 2, .stereoCapable = 1}},
    {.code = kTypeFlanger, .catalogIds = {"TA_FLANGER"}, .create = plain<createFlangerEffect>,
     .table = rowsOf<FlangerEffect>(), .family = F::kModSpace, .info = {.group = 2, .stereoCapable = 1}},
    {.code = kTypeVb2Vibrato, .catalogIds = {"TA_VB2"}, .create = plain<createVb2VibratoEffect>,
     .table = rowsOf<Vb2VibratoEffect>(), .family = F::kModSpace, .info = {.group = 2, .stereoCapable = 1}},
    {.code = kTypePhase90, .catalogIds = {"TA_PHASE90"}, .create = plain<createPhase90Effect>,
     .table = rowsOf<Phase90Effect>(), .family = F::kModSpace, .info = {.group = 2, .stereoCapable = 1}},
    {.code = kTypeTremoloPan, .catalogIds = {"TA_TREMOLO"}, .create = plain<createTremoloPanEffect>,
     .table = rowsOf<TremoloPanEffect>(), .family = F::kModSpace, .info = {.group = 3, .stereoCapable = 1}},
    {.code = kTypeAmpModel,
     .catalogIds = {"TA_MESA_50CAL_CLEAN", "TA_MESA_50CAL_LEAD", "TA_MSUPERBASS", "TA_MSUPERLEAD"},
     .create = plain<createAmpModelEffect>, .table = rowsOf<AmpModelEffect>(), .family = F::kAmpDrive,
     .info = {.group = 0, .latency = 18}},
    {.code = kTypeDummy, .catalogIds = {"TA_DUMMY"}, .create = plain<createDummyEffect>,
     .table = {kDummyParamTable, DummyEffect::kRowCount}, .family = F::kEngine, .info = {.group = 6}},
    {.code = kTypeAutowah, .catalogIds = {"TA_AUTOWAH"}, .create = plain<createAutowahEffect>,
     .table = rowsOf<AutowahEffect>(), .family = F::kModSpace, .info = {.group = 5}},
    {.code = kTypePlateReverb, .catalogIds = {"TA_REVPLATE"}, .create = plain<createPlateReverbEffect>,
     .table = rowsOf<PlateReverbEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = PlateReverbEffect::kInfoWeight},
     .mixOffset = M::kReverb, .mixOffsetRow = PlateReverbEffect::kMixOffset},
    {.code = kTypeRoomReverb, .catalogIds = {"TA_REVROOM"}, .create = plain<createRoomReverbEffect>,
     .table = rowsOf<RoomReverbEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = RoomReverbEffect::kInfoWeight},
     .mixOffset = M::kReverb, .mixOffsetRow = RoomReverbEffect::kMixOffset},
    {.code = kTypeHallReverb, .catalogIds = {"TA_REVHALL"}, .create = plain<createHallReverbEffect>,
     .table = rowsOf<HallReverbEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = HallReverbEffect::kInfoWeight},
     .mixOffset = M::kReverb, .mixOffsetRow = HallReverbEffect::kMixOffset},
    {.code = kTypeInverseReverb, .catalogIds = {"TA_REVINVERSE"}, .create = plain<createInverseReverbEffect>,
     .table = rowsOf<InverseReverbEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = InverseReverbEffect::kInfoWeight},
     .mixOffset = M::kReverb, .mixOffsetRow = InverseReverbEffect::kMixOffset},
    {.code = kTypeSpringReverb, .catalogIds = {"TA_REVSPRING"}, .create = plain<createSpringReverbEffect>,
     .table = rowsOf<SpringReverbEffect>(), .family = F::kModSpace,
     // The spring holds two plates: its own amount plus twice a plate's whole weight.
     .info = {.group = 4,
              .weightAdd =
                  SpringReverbEffect::kInfoWeight + 2 * (kDspDefaultWeight + PlateReverbEffect::kInfoWeight)}},
    {.code = kTypeTapeDelay, .catalogIds = {"TA_ECHOTAPE"}, .create = plain<createTapeDelayEffect>,
     .table = rowsOf<TapeDelayEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = 0x200000},
     .mixOffset = M::kDelay, .mixOffsetRow = TapeDelayEffect::kMixOffset},
    {.code = kTypeFilterDelay, .catalogIds = {"TA_ECHOFILTER"}, .create = plain<createFilterDelayEffect>,
     .table = rowsOf<FilterDelayEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = 0x200000},
     .mixOffset = M::kDelay, .mixOffsetRow = FilterDelayEffect::kMixOffset},
    {.code = kTypeOutputChannel, .catalogIds = {"TA_OUTPUT"}, .create = plain<createOutputChannelEffect>,
     .table = rowsOf<OutputChannelEffect>(), .family = F::kModSpace, .info = {.group = 5, .stereoCapable = 1}},
    {.code = kTypeOctaver, .catalogIds = {"TA_OCTAVER2"}, .create = plain<createOctaverEffect>,
     .table = rowsOf<OctaverEffect>(), .family = F::kModSpace, .info = {.group = 6}},
    {.code = kTypeSvtBassAmp, .catalogIds = {"TA_SVT_CL"}, .create = plain<createSvtBassAmpEffect>,
     .table = rowsOf<SvtBassAmpEffect>(), .family = F::kAmpDrive, .info = {.group = 0, .latency = 6}},
    {.code = kTypeLeslie, .catalogIds = {"TA_LESLIE"}, .create = plain<createLeslieEffect>,
     .table = {RotarySpeakerEffect::kParams, RotarySpeakerEffect::kRowCount}, .family = F::kAmpDrive,
     .info = {.group = 2}},
    {.code = kTypeLeslie2, .catalogIds = {"TA_LESLIE2"}, .create = plain<createLeslie2Effect>,
     .table = {RotarySpeakerEffect::kParams, RotarySpeakerEffect::kReflectionRows}, .family = F::kAmpDrive,
     .info = {.group = 2}},
    {.code = kTypeLowHighPass, .catalogIds = {"TA_HARBECK_LPFHPF"}, .create = plain<createLowHighPassEffect>,
     .table = rowsOf<LowHighPassEffect>(), .family = F::kEqDynamics, .info = {.group = 4, .latency = 3}},
    {.code = kTypeThreeBandEq, .create = plain<createThreeBandEqEffect>, .table = rowsOf<ThreeBandEqEffect>(),
     .family = F::kEqDynamics, .info = {.group = 4, .latency = 3}},
    {.code = kTypeCompressor, .catalogIds = {"TA_HARBECK_COMPR"}, .create = plain<createCompressorEffect>,
     .table = rowsOf<CompressorEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeOneKnobDynamics, .catalogIds = {"TA_HARBECK_CASTRELL"},
     .create = plain<createOneKnobDynamicsEffect>, .table = rowsOf<OneKnobDynamicsEffect>(), .family = F::kEqDynamics,
     .info = {.group = 6}},
    {.code = kTypeBitCrusher, .catalogIds = {"TA_BIT_CRUSH"}, .create = plain<createBitCrusherEffect>,
     .table = rowsOf<BitCrusherEffect>(), .family = F::kAmpDrive, .info = {.group = 6}},
    {.code = kTypeParametricEq, .catalogIds = {"TA_HARBECK_EQ2"}, .create = plain<createParametricEqEffect>,
     .table = {kParametricEqParams, kParametricEqRows}, .family = F::kEqDynamics, .info = {.group = 4, .latency = 3}},
    {.code = kTypeTransientDesigner, .catalogIds = {"TA_TRANSIENT_DESIGNER"},
     .create = plain<createTransientDesignerEffect>, .table = rowsOf<TransientDesignerEffect>(),
     .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeFrequencyGate, .catalogIds = {"TA_FREQ_GATE"}, .create = plain<createFrequencyGateEffect>,
     .table = rowsOf<FrequencyGateEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeLimiter, .catalogIds = {"TA_HARBECK_LIMITER"}, .create = plain<createLimiterEffect>,
     .table = rowsOf<LimiterEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeTapeSimulator, .catalogIds = {"TA_HARBECK_TAPESIM"}, .create = plain<createTapeSimulatorEffect>,
     .table = rowsOf<TapeSimulatorEffect>(), .family = F::kAmpDrive, .info = {.group = 6}},
    {.code = kTypeKlonCentaurBass, .catalogIds = {"TA_CENTAUR"}, .create = plain<createKlonCentaurBassEffect>,
     .table = rowsOf<DualGangOverdriveEffect>(), .family = F::kAmpDrive, .info = {.group = 1, .latency = 6}},
    {.code = kTypeCeb3BassChorus, .catalogIds = {"TA_CEB3"}, .create = plain<createCeb3BassChorusEffect>,
     .table = rowsOf<Ceb3BassChorusEffect>(), .family = F::kModSpace, .info = {.group = 2, .stereoCapable = 1}},
    // The picker converts through the empty slot's row, the one row the two codes share.
    {.code = kTypeSamplePicker, .catalogIds = {"TA_SAMPLE_PICKER"}, .create = plain<createSamplePickerEffect>,
     .table = {kDummyParamTable, DummyEffect::kRowCount}, .family = F::kEngine, .info = {.group = 6}},
    {.code = kTypeGuitarAmp, .catalogIds = {"TA_GUITAR_AMP"}, .create = plain<createGuitarAmpEffect>,
     .table = rowsOf<DualAmpModelEffect>(), .family = F::kAmpDrive, .info = {.group = 0, .latency = 13}},
    {.code = kTypeBassCab8x10, .catalogIds = {"TA_BASS8X10"}, .create = plain<createBassCab8x10Effect>,
     .table = rowsOf<BassCabEffect>(), .family = F::kAmpDrive, .info = {.group = 0, .latency = 6}},
    {.code = kTypeDeEsser, .catalogIds = {"TA_DEESSER"}, .create = plain<createDeEsserEffect>,
     .table = rowsOf<DeEsserEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeBassCab1x15, .catalogIds = {"TA_BASS1x15"}, .create = plain<createBassCab1x15Effect>,
     .table = rowsOf<BassCabEffect>(), .family = F::kAmpDrive, .info = {.group = 0, .latency = 6}},
    {.code = kTypeStereoEnhancer, .catalogIds = {"TA_HRSPACER"}, .create = plain<createStereoEnhancerEffect>,
     .table = rowsOf<StereoEnhancerEffect>(), .family = F::kModSpace, .info = {.group = 6}},
    {.code = kTypeMultibandCompressor, .catalogIds = {"TA_MULTIBANDCOMPR"},
     .create = plain<createMultibandCompressorEffect>, .table = rowsOf<MultibandCompressorEffect>(),
     .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeMasteringLimiter, .catalogIds = {"TA_MASTERLIMITER"}, .create = plain<createMasteringLimiterEffect>,
     .table = rowsOf<MasteringLimiterEffect>(), .family = F::kEqDynamics, .info = {.group = 6, .latency = 44}},
    {.code = kTypeAuralExciter, .catalogIds = {"TA_HREXCITER"}, .create = plain<createAuralExciterEffect>,
     .table = rowsOf<AuralExciterEffect>(), .family = F::kAmpDrive, .info = {.group = 0}},
    {.code = kTypeCreativeFilter, .catalogIds = {"TA_HRFILTER"}, .create = plain<createCreativeFilterEffect>,
     .table = rowsOf<CreativeFilterEffect>(), .family = F::kEqDynamics, .info = {.group = 5}},
    {.code = kTypeCabinetIr, .catalogIds = {"TA_CABIR"}, .create = plain<createCabinetIrEffect>,
     .table = rowsOf<CabinetIrEffect>(), .family = F::kAmpDrive, .info = {.group = 0, .latency = 3}},
    {.code = kTypeMultiTapDelay, .catalogIds = {"TA_ADASTD1"}, .create = plain<createMultiTapDelayEffect>,
     .table = rowsOf<AdaStd1DelayEffect>(), .family = F::kModSpace,
     .info = {.group = 1, .stereoCapable = 1, .weightAdd = 0x20000}},
    {.code = kTypeTcPreEq, .catalogIds = {"TA_TCPRE"}, .create = plain<createTcPreEqEffect>,
     .table = rowsOf<TcPreEqEffect>(), .family = F::kAmpDrive, .info = {.group = 1, .latency = 4}},
    {.code = kTypeDigitalEcho, .catalogIds = {"TA_AMSRMX16ECHO"}, .create = plain<createDigitalEchoEffect>,
     .table = rowsOf<AmsRmx16EchoEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = 0x200000}},
    {.code = kTypeNonlinearReverb, .catalogIds = {"TA_AMSRMX16NONLIN"}, .create = plain<createNonlinearReverbEffect>,
     .table = rowsOf<AmsRmx16NonlinEffect>(), .family = F::kModSpace,
     .info = {.group = 4, .stereoCapable = 1, .weightAdd = 0x20000}},
    {.code = kTypeDbx180a, .catalogIds = {"TA_DBX180A"}, .create = plain<createDbx180aEffect>,
     .table = rowsOf<Dbx180aEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeDolby361, .catalogIds = {"TA_DOLBY361", "TA_DOLBY361MOD"}, .create = plain<createDolby361Effect>,
     .table = rowsOf<Dolby361Effect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeLa2a, .catalogIds = {"TA_LA2A"}, .create = plain<createLa2aEffect>, .table = rowsOf<La2aEffect>(),
     .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeLowHighPassMs, .catalogIds = {"TA_HARBECK_LPFHPF_MS"}, .create = plain<createLowHighPassMsEffect>,
     .table = rowsOf<LowHighPassEffect>(), .family = F::kEqDynamics, .info = {.group = 4, .latency = 3}},
    {.code = kTypeCompressorMs, .catalogIds = {"TA_HARBECK_COMPRMS"}, .create = plain<createCompressorMsEffect>,
     .table = rowsOf<CompressorMsEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeLimiterMs, .catalogIds = {"TA_HARBECK_LIMITERMS"}, .create = plain<createLimiterMsEffect>,
     .table = rowsOf<LimiterMsEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeMultibandCompressorThreshold, .catalogIds = {"TA_MULTIBANDCOMPRTHRESHOLD"},
     .create = plain<createMultibandCompressorThresholdEffect>,
     .table = {MultibandCompressorThresholdEffect::kParams, MultibandCompressorEffect::kRowCount},
     .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeMasteringLimiterThreshold, .catalogIds = {"TA_MASTERLIMITERTHRESHOLD"},
     .create = plain<createMasteringLimiterThresholdEffect>, .table = rowsOf<MasteringLimiterThresholdEffect>(),
     .family = F::kEqDynamics, .info = {.group = 6, .latency = 44}},
    {.code = kTypeSrsWow, .catalogIds = {"TA_SRSWOW"}, .create = plain<createSrsWowEffect>,
     .table = rowsOf<SrsWowEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeParametricEqMs, .catalogIds = {"TA_HARBECK_EQ2_MS"}, .create = plain<createParametricEqMsEffect>,
     .table = {kParametricEqParams, kParametricEqRows}, .family = F::kEqDynamics, .info = {.group = 4, .latency = 3}},
    {.code = kTypeMatchingEq, .catalogIds = {"TA_HR_MATCHINGEQ"}, .create = plain<createMatchingEqEffect>,
     .table = rowsOf<MatchingEqEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypePog2, .catalogIds = {"TA_POG2"}, .create = plain<createPog2OctaveEffect>,
     .table = rowsOf<Pog2OctaveEffect>(), .family = F::kModSpace, .info = {.group = 6}},
    {.code = kTypeIrReverb, .catalogIds = {"TA_REVIR"}, .create = plain<createIrReverbEffect>,
     .table = rowsOf<ReverbIrEffect>(), .family = F::kModSpace, .info = {.group = 6, .weightAdd = 0x80000}},
    {.code = kTypeLimiter143, .catalogIds = {"TA_LIMITER143"}, .create = plain<createLimiter143Effect>,
     .table = rowsOf<Limiter143Effect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeLabSeries5Clean, .catalogIds = {"TA_LABSERIES5CLEAN"}, .create = plain<createLabSeries5CleanEffect>,
     .table = rowsOf<LabSeries5AmpEffect>(), .family = F::kAmpDrive, .info = {.group = 0}},
    {.code = kTypeLabSeries5Dist, .catalogIds = {"TA_LABSERIES5DIST"}, .create = plain<createLabSeries5DistEffect>,
     .table = rowsOf<LabSeries5AmpEffect>(), .family = F::kAmpDrive, .info = {.group = 0}},
    {.code = kTypeTweedDeluxe, .catalogIds = {"TA_TWEED_DELUXE"}, .create = plain<createTweedDeluxeAmpEffect>,
     .table = rowsOf<TweedAmpModel>(), .family = F::kAmpDrive, .info = {.group = 0, .latency = 3}},
    {.code = kTypeSamplePlayer, .catalogIds = {"TA_SAMPLE_PLAYER"}, .create = plain<createSamplePlayerEffect>,
     .table = rowsOf<SamplePlayerEffect>(), .family = F::kEngine, .info = {.group = 6}},
    {.code = kTypeDimensionD, .catalogIds = {"TA_DIMENSIOND"}, .create = plain<createDimensionDEffect>,
     .table = rowsOf<DimensionDEffect>(), .family = F::kModSpace, .info = {.group = 6}},
    {.code = kTypeSolinaEnsemble, .catalogIds = {"TA_SOLINA_MOD"}, .create = plain<createSolinaEnsembleEffect>,
     .table = rowsOf<SolinaEnsembleEffect>(), .family = F::kModSpace, .info = {.group = 6}},
    {.code = kTypeCultureVulture, .catalogIds = {"TA_CULTURE_VULTURE"}, .create = plain<createCultureVultureEffect>,
     .table = rowsOf<CultureVultureEffect>(), .family = F::kAmpDrive, .info = {.group = 6, .latency = 4}},
    {.code = kTypeBitCrusher2, .catalogIds = {"TA_BIT_CRUSH2"}, .create = plain<createBitCrusher2Effect>,
     .table = {BitCrusherEffect::kParams2, BitCrusherEffect::kRowCount}, .family = F::kAmpDrive,
     .info = {.group = 6}},
    {.code = kTypeBandEq, .create = plain<createBandEqEffect>, .table = rowsOf<BandEqEffect>(),
     .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeNeve1084Eq, .catalogIds = {"TA_EQ84"}, .create = plain<createNeve1084EqEffect>,
     .table = rowsOf<Neve1084EqEffect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeSonalksisCompressor, .catalogIds = {"TA_SLKSCOMPRESSOR"},
     .create = plain<createSonalksisCompressorEffect>, .table = rowsOf<SonalksisCompressorEffect>(),
     .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeBassAmp500, .catalogIds = {"TA_BASSAMP1"}, .create = plain<createBassAmp500Effect>,
     .table = rowsOf<BassAmp500Effect>(), .family = F::kAmpDrive, .info = {.group = 6}},
    {.code = kTypeBassAmpTube, .catalogIds = {"TA_BASSAMP2"}, .create = plain<createBassAmpTubeEffect>,
     .table = rowsOf<BassAmpTubeEffect>(), .family = F::kAmpDrive, .info = {.group = 6}},
    {.code = kTypeBassAmpMMark, .catalogIds = {"TA_BASSAMP3"}, .create = plain<createBassAmpMMarkEffect>,
     .table = rowsOf<BassAmpMMarkEffect>(), .family = F::kAmpDrive, .info = {.group = 6}},
    {.code = kTypeConsoleEmulator, .create = plain<createConsoleEmulatorEffect>,
     .table = rowsOf<ConsoleEmulatorEffect>(), .family = F::kAmpDrive, .info = {.group = 1}},
    {.code = kTypeTapeMachine, .create = plain<createTapeSimulator2Effect>, .table = rowsOf<TapeSimulator2Effect>(),
     .family = F::kAmpDrive, .info = {.group = 1}},
    {.code = kTypeFairchild670, .catalogIds = {"TA_FAIRCHILD670"}, .create = plain<createFairchild670Effect>,
     .table = rowsOf<Fairchild670Effect>(), .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeW495bEq, .create = plain<createW495bEqEffect>, .table = rowsOf<W495bEqEffect>(),
     .family = F::kEqDynamics, .info = {.group = 6}},
    {.code = kTypeCompressor1176, .catalogIds = {"TA_1176"}, .create = plain<createCompressor1176Effect>,
     .table = {Compressor1176Effect::kParams, Compressor1176Effect::kInfoRows}, .family = F::kEqDynamics,
     .info = {.group = 6}},
    {.code = kTypeAlphaOmega, .catalogIds = {"TA_ALPHAOMEGA"}, .create = plain<createAlphaOmegaEffect>,
     .table = rowsOf<AlphaOmegaEffect>(), .family = F::kAmpDrive, .info = {.group = 1, .latency = 3}},
    {.code = kTypeGlobal, .catalogIds = {"TA_MASTER", "TA_GLOBAL"}, .table = {kGlobalParamTable, kGlobalParamCount},
     .family = F::kEngine, .info = {.group = 6}},
};

// Checks at compile time that every code is greater than the one before it. Comparing neighbours
// is enough, since a strict rise at each step means a strict rise over the whole table. With codes
// 4, 9, 7 it fails at the pair 9 and 7; with 4, 7, 7 it fails at the equal pair, because the test
// is >= and not >.
constexpr bool ascendingAndUnique() {
  // Starts at 1 because each step looks back one row; starting at 0 would read before the table.
  for (size_t i = 1; i < std::size(kTypes); ++i)
    if (kTypes[i - 1].code >= kTypes[i].code) return false;
  return true;
}
// A row in the wrong place stops the build here instead of showing up at run time as a type that
// cannot be found. The binary search may skip past a row that is out of order, and of two rows
// with the same code it would only ever reach the first.
static_assert(ascendingAndUnique(), "the rows are looked up by code: keep them ascending, one per code");

// Filled at the first call, not at compile time: with the sanitizers on, GCC does not take
// a function's address compared with null as a constant expression.
struct CreatedCodes {
  // Sized for the whole table, because the number of rows with a creator is known only after the
  // constructor has gone through them. The entries past count stay 0 and are not codes, so readers
  // must stop at count.
  std::array<int, std::size(kTypes)> codes{};
  // Serves as the next free index while the list is filled and as its length afterwards.
  size_t count = 0;
  // Walks the rows in table order, so the list comes out ascending and without duplicates, just as
  // the table is.
  CreatedCodes() {
    // Rows whose create is null are left out, so every code in the list can be given to a creator.
    // kTypeGlobal is the one such row at present, which makes the list one shorter than the table.
    // The capacity equals the number of rows, so the index cannot run past the end.
    for (const DspEffectType& t : kTypes)
      if (t.create) codes[count++] = t.code;
  }
};

}  // namespace

// Gives a read-only view of the table itself, not a copy; it has static storage, so the view stays
// valid for the whole run. The rows come in ascending code order and include the one without a
// creator, so a caller that goes through them to make effects has to test create first, or use
// dspCreatedTypeCodes.
std::span<const DspEffectType> dspEffectTypes() { return kTypes; }

// Finds the row of a code, or gives null if no row has it, so the result must be tested before
// use. The pointer leads into the static table: it stays valid, rows can be compared by address,
// and the caller must not free it. A row that is found may still have a null create, as the one
// for kTypeGlobal does.
const DspEffectType* dspEffectType(int code) {
  // Gives the first row whose code is not less than the one sought. The comparison takes a row on
  // the left and a bare code on the right, so no dummy row has to be built for the search. With
  // codes 10, 20 and 30, a search for 20 stops at 20, one for 25 stops at 30, and one for 35 runs
  // to the end.
  const auto* it = std::lower_bound(std::begin(kTypes), std::end(kTypes), code,
                                    [](const DspEffectType& t, int c) { return t.code < c; });
  // Both tests are needed, in this order. A code above the last one leaves the iterator at the
  // end, which must not be dereferenced; a code that falls in a gap leaves it on the next higher
  // row, so 25 would otherwise return the row of 30.
  return it != std::end(kTypes) && it->code == code ? it : nullptr;
}

// Lists the codes that can be made into effects, in ascending order. The view points into a list
// that lives until the program ends, so callers can keep it and must not change or free it.
std::span<const int> dspCreatedTypeCodes() {
  // Built on the first call and reused by every later one. The language makes the initialisation
  // of a local static happen once even if several threads arrive together, so no lock is needed
  // here, though a thread that comes during the first call waits for it. The list sits in a
  // std::array inside the object, so building it allocates nothing.
  static const CreatedCodes created;
  // The view is cut to count; a view of the whole array would also hand out the unused zeros at
  // its end as if they were codes.
  return {created.codes.data(), created.count};
}

// Gives the name of a family as a string literal, which the caller can keep and must not free. The
// three effect families carry the same names as the folders their headers are included from, so
// renaming one means looking at both.
const char* dspFamilyName(DspFamily family) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when DspFamily gains a value. With a default that warning would usually be lost and the new
  // family would quietly get the fallback below.
  switch (family) {
    case F::kEngine:
      return "engine";
    case F::kEqDynamics:
      return "eq_dynamics";
    case F::kAmpDrive:
      return "amp_drive";
    case F::kModSpace:
      return "mod_space";
  }
  // Reached only by a value outside the cases above, such as an integer cast to DspFamily. The
  // caller still gets a valid C string and not a null pointer, so the result can be printed or
  // compared without a test.
  return "";
}
