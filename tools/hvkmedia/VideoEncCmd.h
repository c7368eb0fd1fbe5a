// The export's video primitives from the command line (see hvkmedia's usage).
#pragma once

// venc ENCODER IN WxH FPS OUT [DSTWxDSTH [KEYSEC [QUALITY]]]
int VideoEncodeCmd(int argc, char** argv);
// vmix mosaic OUT IN WxH [IN WxH]... | vmix pip POS SIZE OUT HOST WxH INSET WxH
int VideoMixCmd(int argc, char** argv);
