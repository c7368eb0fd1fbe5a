// What the application needs of the audio-CD burner (the export dialogs' subsystem builds it):
// making it ready and finding the recorder of a drive, failures in its own error object.
#pragma once
#include <functional>
#include <memory>
#include <string>

class CMessError;

class IDiscMaster {
public:
    virtual ~IDiscMaster() = default;
    virtual bool Init() = 0;
    virtual bool GetRecorder(const std::string& drive, std::string* recorderId) = 0;
    virtual CMessError& Err() = 0;
};

// Makes a burner; null: no burning library is installed.
using DiscMasterFactory = std::function<std::unique_ptr<IDiscMaster>()>;
