// The sound image of a recording as a picture: its overview and detail strips drawn offscreen
// by the program's own strips and written to a PNG file.
#pragma once
#include <QCoreApplication>

#include <memory>
#include <string>

class SndImgData;

// A GUI application on the offscreen platform (unless another one is asked for).
std::unique_ptr<QCoreApplication> MakeOffscreenApp(int& argc, char** argv);
// "--image=PNG" and "--draw=TYPE"; false for any other word.
bool ParseImageOption(const std::string& word, std::string& png, int& drawType);
// 0 when written; prints the reason and returns 1 otherwise.
int WriteSoundImagePng(SndImgData& data, const std::string& png, int drawType);
