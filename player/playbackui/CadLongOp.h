// The long-operation state of a channel-activity worker: Begin marks it (kind 1, cancelable,
// requests cleared) before the worker starts, so a request made right after the start counts;
// the guard the worker holds clears everything on every way out of it, so no flag outlives a
// search (also when its dialog is destroyed mid-run).
#pragma once
#include "WorkFile.h"

class CCadLongOp {
public:
    static constexpr int kKindCad = 1;
    static void Begin(CWorkFile::LongOp& op)
    {
        op.bPause = false;
        op.bCancel = false;
        op.bCancellable = true;
        op.nKind = kKindCad;
    }
    explicit CCadLongOp(CWorkFile::LongOp& op) : m_op(op) { }
    ~CCadLongOp()
    {
        m_op.nKind = 0;
        m_op.bPause = false;
        m_op.bCancel = false;
        m_op.bCancellable = false;
        m_op.bHeld = false;
    }
    CCadLongOp(const CCadLongOp&) = delete;
    CCadLongOp& operator=(const CCadLongOp&) = delete;

private:
    CWorkFile::LongOp& m_op;
};
