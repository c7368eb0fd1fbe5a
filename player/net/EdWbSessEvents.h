// What an editing session tells the one who drives it (the editing manager): a failure of its
// status request or of an edit operation sent in the background. Called on the network thread.
#pragma once

class IEdWbSessEvents {
public:
    virtual ~IEdWbSessEvents() = default;
    virtual void OnStatusFailed() = 0;
    virtual void OnUpdateFailed() = 0;
};
