// Stand-in for the platform decoders (Audio Compression Manager, MP3 frames, DirectShow MP3, Media Foundation):
// until they are built every platform stage refuses the data, so a stream that the WAVE reader and the Ogg
// stages refuse fails to open.
#include "library/sound/sound_convert_stages.h"

int SoundConvert_PF_Initialize() { return 0; }
int SoundConvert_PF_Terminate() { return 0; }
int SoundConvert_PF_Open(SOUND_CONVERTER*, const STREAM_DATA*, int) { return -1; }
int SoundConvert_PF_Decode(SOUND_CONVERTER*) { return -1; }
int SoundConvert_PF_Seek(SOUND_CONVERTER*, int64_t) { return -1; }
int64_t SoundConvert_PF_OutputSize(SOUND_CONVERTER*) { return 0; }
int SoundConvert_PF_Close(SOUND_CONVERTER*) { return 0; }
