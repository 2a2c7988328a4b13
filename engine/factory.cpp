#include "engine/factory.h"

#include "effects/amp_drive/bass_amp.h"
#include "effects/amp_drive/bass_amp_500.h"
#include "effects/amp_drive/guitar_amp.h"
#include "effects/amp_drive/tube_amp.h"
#include "effects/amp_drive/aural_exciter.h"
#include "effects/amp_drive/bass_cabinet.h"
#include "effects/amp_drive/bit_crusher.h"
#include "effects/amp_drive/cabinet_ir.h"
#include "effects/amp_drive/distortion.h"
#include "effects/amp_drive/bass_drive.h"
#include "effects/amp_drive/drive_pedal.h"
#include "effects/amp_drive/dual_gang_overdrive.h"
#include "effects/amp_drive/preamp_tone.h"
#include "effects/amp_drive/tube_distortion.h"
#include "effects/amp_drive/rotary_speaker.h"
#include "effects/amp_drive/tape_simulator.h"
#include "effects/amp_drive/console_emulator.h"
#include "effects/amp_drive/tape_machine.h"
#include "effects/amp_drive/solid_state_amp.h"
#include "effects/amp_drive/tweed_amp.h"
#include "effects/eq_dynamics/auto_makeup_compressor.h"
#include "effects/eq_dynamics/band_eq.h"
#include "effects/eq_dynamics/compressor.h"
#include "effects/eq_dynamics/creative_filter.h"
#include "effects/eq_dynamics/cut_filter.h"
#include "effects/eq_dynamics/de_esser.h"
#include "effects/eq_dynamics/enhancer.h"
#include "effects/eq_dynamics/frequency_gate.h"
#include "effects/eq_dynamics/matching_eq.h"
#include "effects/eq_dynamics/multiband_compressor.h"
#include "effects/eq_dynamics/fet_compressor.h"
#include "effects/eq_dynamics/noise_reduction.h"
#include "effects/eq_dynamics/optical_leveller.h"
#include "effects/eq_dynamics/console_eq.h"
#include "effects/eq_dynamics/limiter.h"
#include "effects/eq_dynamics/limiter143.h"
#include "effects/eq_dynamics/mastering_limiter.h"
#include "effects/eq_dynamics/parametric_eq.h"
#include "effects/eq_dynamics/transient_designer.h"
#include "effects/eq_dynamics/w495b_eq.h"
#include "effects/eq_dynamics/vari_mu.h"
#include "effects/mod_space/auto_wah.h"
#include "effects/mod_space/bass_chorus.h"
#include "effects/mod_space/chorus_family.h"
#include "effects/mod_space/digital_echo.h"
#include "effects/mod_space/ir_reverb.h"
#include "effects/mod_space/multitap_delay.h"
#include "effects/mod_space/nonlinear_reverb.h"
#include "effects/mod_space/dimension_chorus.h"
#include "effects/mod_space/octave_divider.h"
#include "effects/mod_space/output_channel.h"
#include "effects/mod_space/phaser.h"
#include "effects/mod_space/plate_reverb.h"
#include "effects/mod_space/poly_octave.h"
#include "effects/mod_space/string_ensemble.h"
#include "effects/mod_space/tremolo.h"
#include "effects/mod_space/stereo_enhancer.h"
#include "effects/mod_space/tape_delay.h"
#include "effects/mod_space/hall_reverb.h"
#include "effects/mod_space/inverse_reverb.h"
#include "effects/mod_space/plate_reverb.h"
#include "effects/mod_space/room_reverb.h"
#include "effects/mod_space/spring_reverb.h"
#include "engine/global_params.h"
#include "engine/pass_through.h"
#include "engine/sample_player.h"

namespace {
constexpr int kCodes[] = {0,   4,   6,   9,   16,  23,  32,  40,  53,  60,  71,  94,  100, 125, 126,
                          127, 128, 129, 131, 133, 144, 145, 157, 158, 159, 180, 181, 182, 183, 184,
                          185, 186, 187, 188, 189, 196, 197, 202, 280, 282, 283, 284, 285, 286, 287,
                          288, 289, 290, 291, 292, 294, 295, 296, 297, 298, 310, 311, 312, 313, 314,
                          315, 316, 317, 318, 319, 320, 321, 322, 323, 326, 327, 328, 329, 330, 331,
                          332, 333, 335, 336, 337, 402, 403, 404, 405, 406, 506};
}  // namespace

int dspTypeCodes(const int** codes) {
  *codes = kCodes;
  return static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0]));
}

DspEffect* dspCreateEffect(int typeCode) {
  switch (typeCode) {
    case kTypeDummy:
      return createDummyEffect();
    case kTypeSamplePicker:
      return createSamplePickerEffect();
    case kTypeOutputChannel:
      return createOutputChannelEffect();
    case kTypeSamplePlayer:
      return createSamplePlayerEffect();
    case kTypeThreeBandEq:
      return createThreeBandEqEffect();
    case kTypeParametricEq:
      return createParametricEqEffect();
    case kTypeParametricEqMs:
      return createParametricEqMsEffect();
    case kTypeLowHighPass:
      return createLowHighPassEffect();
    case kTypeLowHighPassMs:
      return createLowHighPassMsEffect();
    case kTypeCreativeFilter:
      return createCreativeFilterEffect();
    case kTypeAmpModel:
      return createAmpModelEffect();
    case kTypeGuitarAmp:
      return createGuitarAmpEffect();
    case kTypeSvtBassAmp:
      return createSvtBassAmpEffect();
    case kTypeBassAmp500:
      return createBassAmp500Effect();
    case kTypeBassAmpTube:
      return createBassAmpTubeEffect();
    case kTypeBassAmpMMark:
      return createBassAmpMMarkEffect();
    case kTypeCabinetIr:
      return createCabinetIrEffect();
    case kTypeBitCrusher:
      return createBitCrusherEffect();
    case kTypeBitCrusher2:
      return createBitCrusher2Effect();
    case kTypeTapeSimulator:
      return createTapeSimulatorEffect();
    case kTypeConsoleEmulator:
      return createConsoleEmulatorEffect();
    case kTypeTapeMachine:
      return createTapeSimulator2Effect();
    case kTypeLabSeries5Clean:
      return createLabSeries5CleanEffect();
    case kTypeLabSeries5Dist:
      return createLabSeries5DistEffect();
    case kTypeTweedDeluxe:
      return createTweedDeluxeAmpEffect();
    case kTypeAuralExciter:
      return createAuralExciterEffect();
    case kTypeDistortion:
      return createDistortionEffect();
    case kTypeTubeScreamerPedal:
    case kTypeMetalPlanet:
    case kTypeFuzzFace:
    case kTypeBigMuff:
      return createDrivePedalEffect(typeCode);  // the code is the model
    case kTypeKlonCentaurBass:
      return createKlonCentaurBassEffect();
    case kTypeAlphaOmega:
      return createAlphaOmegaEffect();
    case kTypeTcPreEq:
      return createTcPreEqEffect();
    case kTypeCultureVulture:
      return createCultureVultureEffect();
    case kTypeBassCab8x10:
      return createBassCab8x10Effect();
    case kTypeBassCab1x15:
      return createBassCab1x15Effect();
    case kTypeLeslie:
      return createLeslieEffect();
    case kTypeLeslie2:
      return createLeslie2Effect();
    case kTypePlateReverb:
      return createPlateReverbEffect();
    case kTypeChorus:
      return createChorusEffect();
    case kTypeFlanger:
      return createFlangerEffect();
    case kTypeVb2Vibrato:
      return createVb2VibratoEffect();
    case kTypePhase90:
      return createPhase90Effect();
    case kTypeCeb3BassChorus:
      return createCeb3BassChorusEffect();
    case kTypeTremoloPan:
      return createTremoloPanEffect();
    case kTypeTapeDelay:
      return createTapeDelayEffect();
    case kTypeFilterDelay:
      return createFilterDelayEffect();
    case kTypeDigitalEcho:
      return createDigitalEchoEffect();
    case kTypeMultiTapDelay:
      return createMultiTapDelayEffect();
    case kTypeStereoEnhancer:
      return createStereoEnhancerEffect();
    case kTypeIrReverb:
      return createIrReverbEffect();
    case kTypeNonlinearReverb:
      return createNonlinearReverbEffect();
    case kTypeRoomReverb:
      return createRoomReverbEffect();
    case kTypeHallReverb:
      return createHallReverbEffect();
    case kTypeInverseReverb:
      return createInverseReverbEffect();
    case kTypeSpringReverb:
      return createSpringReverbEffect();
    case kTypeAutowah:
      return createAutowahEffect();
    case kTypeOctaver:
      return createOctaverEffect();
    case kTypePog2:
      return createPog2OctaveEffect();
    case kTypeDimensionD:
      return createDimensionDEffect();
    case kTypeSolinaEnsemble:
      return createSolinaEnsembleEffect();
    case kTypeBandEq:
      return createBandEqEffect();
    case kTypeNeve1084Eq:
      return createNeve1084EqEffect();
    case kTypeW495bEq:
      return createW495bEqEffect();
    case kTypeMatchingEq:
      return createMatchingEqEffect();
    case kTypeSrsWow:
      return createSrsWowEffect();
    case kTypeCompressor:
      return createCompressorEffect();
    case kTypeCompressorMs:
      return createCompressorMsEffect();
    case kTypeLimiter:
      return createLimiterEffect();
    case kTypeLimiterMs:
      return createLimiterMsEffect();
    case kTypeOneKnobDynamics:
      return createOneKnobDynamicsEffect();
    case kTypeDeEsser:
      return createDeEsserEffect();
    case kTypeSonalksisCompressor:
      return createSonalksisCompressorEffect();
    case kTypeMasteringLimiter:
      return createMasteringLimiterEffect();
    case kTypeMasteringLimiterThreshold:
      return createMasteringLimiterThresholdEffect();
    case kTypeLimiter143:
      return createLimiter143Effect();
    case kTypeFrequencyGate:
      return createFrequencyGateEffect();
    case kTypeTransientDesigner:
      return createTransientDesignerEffect();
    case kTypeMultibandCompressor:
      return createMultibandCompressorEffect();
    case kTypeMultibandCompressorThreshold:
      return createMultibandCompressorThresholdEffect();
    case kTypeCompressor1176:
      return createCompressor1176Effect();
    case kTypeFairchild670:
      return createFairchild670Effect();
    case kTypeLa2a:
      return createLa2aEffect();
    case kTypeDolby361:
      return createDolby361Effect();
    case kTypeDbx180a:
      return createDbx180aEffect();
    default:
      break;
  }
  return nullptr;
}

namespace {
struct TableRef {
  const DspParamDesc* table;
  int rows;
};

TableRef tableOf(int typeCode) {
  switch (typeCode) {
    case kTypeDummy:
      return {kDummyParamTable, 1};
    case kTypeSamplePicker:
      return {kDummyParamTable, 1};  // the two codes share one row
    case kTypeGlobal:
      return {kGlobalParamTable, kGlobalParamCount};
    case kTypeOutputChannel:
      return {OutputChannelEffect::kParams, 2};
    case kTypeSamplePlayer:
      return {SamplePlayerEffect::kParams, SamplePlayerEffect::kRows};
    case kTypeThreeBandEq:
      return {ThreeBandEqEffect::kParams, ThreeBandEqEffect::kRows};
    case kTypeParametricEq:
    case kTypeParametricEqMs:
      return {kParametricEqParams, kParametricEqRows};
    case kTypeLowHighPass:
    case kTypeLowHighPassMs:
      return {LowHighPassEffect::kParams, LowHighPassEffect::kRows};
    case kTypeCreativeFilter:
      return {CreativeFilterEffect::kParams, CreativeFilterEffect::kRows};
    case kTypeAmpModel:
      return {AmpModelEffect::kParams, AmpModelEffect::kRows};
    case kTypeGuitarAmp:
      return {DualAmpModelEffect::kParams, DualAmpModelEffect::kRows};
    case kTypeSvtBassAmp:
      return {SvtBassAmpEffect::kParams, SvtBassAmpEffect::kRows};
    case kTypeBassAmp500:
      return {BassAmp500Effect::kParams, BassAmp500Effect::kRows};
    case kTypeBassAmpTube:
      return {BassAmpTubeEffect::kParams, BassAmpTubeEffect::kRows};
    case kTypeBassAmpMMark:
      return {BassAmpMMarkEffect::kParams, BassAmpMMarkEffect::kRows};
    case kTypeCabinetIr:
      return {CabinetIrEffect::kParams, CabinetIrEffect::kRows};
    case kTypeBitCrusher:
      return {BitCrusherEffect::kParams, BitCrusherEffect::kRows};
    case kTypeBitCrusher2:
      return {BitCrusherEffect::kParams2, BitCrusherEffect::kRows};
    case kTypeTapeSimulator:
      return {TapeSimulatorEffect::kParams, TapeSimulatorEffect::kRows};
    case kTypeConsoleEmulator:
      return {ConsoleEmulatorEffect::kParams, ConsoleEmulatorEffect::kRows};
    case kTypeTapeMachine:
      return {TapeSimulator2Effect::kParams, TapeSimulator2Effect::kRows};
    case kTypeLabSeries5Clean:
    case kTypeLabSeries5Dist:
      return {LabSeries5AmpEffect::kParams, LabSeries5AmpEffect::kRows};
    case kTypeTweedDeluxe:
      return {TweedAmpModel::kParams, TweedAmpModel::kRows};
    case kTypeAuralExciter:
      return {AuralExciterEffect::kParams, AuralExciterEffect::kRows};
    case kTypeDistortion:
      return {DistortionEffect::kParams, DistortionEffect::kRows};
    case kTypeTubeScreamerPedal:
    case kTypeMetalPlanet:
    case kTypeFuzzFace:
    case kTypeBigMuff:
      return {DrivePedalEffect::kFiveRows, 5};  // the table every one of them converts with
    case kTypeKlonCentaurBass:
      return {DualGangOverdriveEffect::kParams, DualGangOverdriveEffect::kRows};
    case kTypeAlphaOmega:
      return {AlphaOmegaEffect::kParams, AlphaOmegaEffect::kRows};
    case kTypeTcPreEq:
      return {TcPreEqEffect::kParams, TcPreEqEffect::kRows};
    case kTypeCultureVulture:
      return {CultureVultureEffect::kParams, CultureVultureEffect::kRows};
    case kTypeBassCab8x10:
    case kTypeBassCab1x15:
      return {BassCabEffect::kParams, BassCabEffect::kRows};
    case kTypeLeslie:
      return {RotarySpeakerEffect::kParams, 14};
    case kTypeLeslie2:
      return {RotarySpeakerEffect::kParams, 13};
    case kTypePlateReverb:
      return {PlateReverbEffect::kParams, PlateReverbEffect::kRows};
    case kTypeChorus:
      return {ChorusEffect::kParams, ChorusEffect::kRows};
    case kTypeFlanger:
      return {FlangerEffect::kParams, FlangerEffect::kRows};
    case kTypeVb2Vibrato:
      return {Vb2VibratoEffect::kParams, Vb2VibratoEffect::kRows};
    case kTypePhase90:
      return {Phase90Effect::kParams, Phase90Effect::kRows};
    case kTypeCeb3BassChorus:
      return {Ceb3BassChorusEffect::kParams, Ceb3BassChorusEffect::kRows};
    case kTypeTremoloPan:
      return {TremoloPanEffect::kParams, TremoloPanEffect::kRows};
    case kTypeTapeDelay:
      return {TapeDelayEffect::kParams, TapeDelayEffect::kRows};
    case kTypeFilterDelay:
      return {FilterDelayEffect::kParams, FilterDelayEffect::kRows};
    case kTypeDigitalEcho:
      return {AmsRmx16EchoEffect::kParams, AmsRmx16EchoEffect::kRows};
    case kTypeMultiTapDelay:
      return {AdaStd1DelayEffect::kParams, AdaStd1DelayEffect::kRows};
    case kTypeStereoEnhancer:
      return {StereoEnhancerEffect::kParams, StereoEnhancerEffect::kRows};
    case kTypeIrReverb:
      return {ReverbIrEffect::kParams, ReverbIrEffect::kRows};
    case kTypeNonlinearReverb:
      return {AmsRmx16NonlinEffect::kParams, AmsRmx16NonlinEffect::kRows};
    case kTypeRoomReverb:
      return {RoomReverbEffect::kParams, RoomReverbEffect::kRows};
    case kTypeHallReverb:
      return {HallReverbEffect::kParams, HallReverbEffect::kRows};
    case kTypeInverseReverb:
      return {InverseReverbEffect::kParams, InverseReverbEffect::kRows};
    case kTypeSpringReverb:
      return {SpringReverbEffect::kParams, SpringReverbEffect::kRows};
    case kTypeAutowah:
      return {AutowahEffect::kParams, AutowahEffect::kRows};
    case kTypeOctaver:
      return {OctaverEffect::kParams, OctaverEffect::kRows};
    case kTypePog2:
      return {Pog2OctaveEffect::kParams, Pog2OctaveEffect::kRows};
    case kTypeDimensionD:
      return {DimensionDEffect::kParams, DimensionDEffect::kRows};
    case kTypeSolinaEnsemble:
      return {SolinaEnsembleEffect::kParams, SolinaEnsembleEffect::kRows};
    case kTypeBandEq:
      return {BandEqEffect::kParams, BandEqEffect::kRows};
    case kTypeNeve1084Eq:
      return {Neve1084EqEffect::kParams, Neve1084EqEffect::kRows};
    case kTypeW495bEq:
      return {W495bEqEffect::kParams, W495bEqEffect::kRows};
    case kTypeMatchingEq:
      return {MatchingEqEffect::kParams, MatchingEqEffect::kRows};
    case kTypeSrsWow:
      return {SrsWowEffect::kParams, SrsWowEffect::kRows};
    case kTypeCompressor:
      return {CompressorEffect::kParams, CompressorEffect::kRows};
    case kTypeCompressorMs:
      return {CompressorMsEffect::kParams, CompressorMsEffect::kRows};
    case kTypeLimiter:
      return {LimiterEffect::kParams, LimiterEffect::kRows};
    case kTypeLimiterMs:
      return {LimiterMsEffect::kParams, LimiterMsEffect::kRows};
    case kTypeOneKnobDynamics:
      return {OneKnobDynamicsEffect::kParams, OneKnobDynamicsEffect::kRows};
    case kTypeDeEsser:
      return {DeEsserEffect::kParams, DeEsserEffect::kRows};
    case kTypeSonalksisCompressor:
      return {SonalksisCompressorEffect::kParams, SonalksisCompressorEffect::kRows};
    case kTypeMasteringLimiter:
      return {MasteringLimiterEffect::kParams, MasteringLimiterEffect::kRows};
    case kTypeMasteringLimiterThreshold:
      return {MasteringLimiterThresholdEffect::kParams, MasteringLimiterThresholdEffect::kRows};
    case kTypeLimiter143:
      return {Limiter143Effect::kParams, Limiter143Effect::kRows};
    case kTypeFrequencyGate:
      return {FrequencyGateEffect::kParams, FrequencyGateEffect::kRows};
    case kTypeTransientDesigner:
      return {TransientDesignerEffect::kParams, TransientDesignerEffect::kRows};
    case kTypeMultibandCompressor:
      return {MultibandCompressorEffect::kParams, MultibandCompressorEffect::kRows};
    case kTypeMultibandCompressorThreshold:
      return {MultibandCompressorThresholdEffect::kParams, MultibandCompressorEffect::kRows};
    case kTypeCompressor1176:
      return {Compressor1176Effect::kParams, Compressor1176Effect::kInfoRows};
    case kTypeFairchild670:
      return {Fairchild670Effect::kParams, Fairchild670Effect::kRows};
    case kTypeLa2a:
      return {La2aEffect::kParams, La2aEffect::kRows};
    case kTypeDolby361:
      return {Dolby361Effect::kParams, Dolby361Effect::kRows};
    case kTypeDbx180a:
      return {Dbx180aEffect::kParams, Dbx180aEffect::kRows};
    default:
      break;
  }
  return {nullptr, 0};
}
}  // namespace

const DspParamDesc* dspParamTable(int typeCode) { return tableOf(typeCode).table; }

int dspParamCount(int typeCode) { return tableOf(typeCode).rows; }

float dspParamNativeToNormalised(int typeCode, int index, float native) {
  TableRef t = tableOf(typeCode);
  if (!t.table) return kNoParamTable;
  if (index < 0 || index >= t.rows) return 0.0f;
  return DspParamDesc::clampToNormalised(t.table[index], native);
}

float dspParamNormalisedToNative(int typeCode, int index, float normalised) {
  TableRef t = tableOf(typeCode);
  if (!t.table) return kNoParamTable;
  if (index < 0 || index >= t.rows) return 0.0f;
  return DspParamDesc::toNative(t.table[index], normalised);
}
