#pragma once

// Where kxtune answers on the session bus. A second tuner running at the same time takes each
// name with INSTANCE_SUFFIX and its process id appended, as MPRIS players do.
inline constexpr char MPRIS_SERVICE[] = "org.mpris.MediaPlayer2.kxtune";
inline constexpr char MPRIS_PATH[] = "/org/mpris/MediaPlayer2";
inline constexpr char TUNER_SERVICE[] = "org.kxtune.Tuner";
inline constexpr char TUNER_PATH[] = "/org/kxtune/Tuner";
inline constexpr char TUNER_INTERFACE[] = "org.kxtune.Tuner1";
inline constexpr char INSTANCE_SUFFIX[] = ".instance";

// Errors of org.kxtune.Tuner1.
inline constexpr char ERROR_BAD_FREQUENCY[] = "org.kxtune.Tuner1.Error.BadFrequency";
inline constexpr char ERROR_NO_SUCH_PRESET[] = "org.kxtune.Tuner1.Error.NoSuchPreset";
inline constexpr char ERROR_EMPTY_PRESET[] = "org.kxtune.Tuner1.Error.EmptyPreset";
inline constexpr char ERROR_BAD_VOLUME[] = "org.kxtune.Tuner1.Error.BadVolume";
inline constexpr char ERROR_CANNOT_MUTE[] = "org.kxtune.Tuner1.Error.CannotMute";
inline constexpr char ERROR_NO_VOLUME[] = "org.kxtune.Tuner1.Error.NoVolume";
inline constexpr char ERROR_NO_SUCH_RECEIVER[] = "org.kxtune.Tuner1.Error.NoSuchReceiver";
inline constexpr char ERROR_RECEIVER_FAILED[] = "org.kxtune.Tuner1.Error.ReceiverFailed";
inline constexpr char ERROR_SOUND_FAILED[] = "org.kxtune.Tuner1.Error.SoundFailed";
inline constexpr char ERROR_NOT_OFFERED[] = "org.kxtune.Tuner1.Error.NotOffered";
inline constexpr char ERROR_BAD_DEEMPHASIS[] = "org.kxtune.Tuner1.Error.BadDeemphasis";
inline constexpr char ERROR_SETTING_FAILED[] = "org.kxtune.Tuner1.Error.SettingFailed";
inline constexpr char ERROR_RECORDING_FAILED[] = "org.kxtune.Tuner1.Error.RecordingFailed";
inline constexpr char ERROR_SURVEY_ENDED[] = "org.kxtune.Tuner1.Error.SurveyEnded";
