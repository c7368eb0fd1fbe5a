/*
 * Acts on the speech options message; other messages are ignored.
 */
#include "AppSndImgPane.h"

void CAppSndImgPane::OnPaneMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    (void)wParam, (void)lParam;
    if (msg == kMsgSpeechOpt)
        OnSpeechOptions();
}
