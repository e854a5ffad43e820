export {
  VoiceDialog,
  type VoiceDialogProps,
  type VoiceDialogState,
  type VoiceFailure,
  type VoiceRecognition,
  type VoiceResult,
} from "./VoiceDialog";
export { insertVoiceBlock, recordingTimeLabel, voiceNoteBlock, voiceNoteTitle, type VoiceInsertion } from "./noteText";
