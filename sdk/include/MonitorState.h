// MonitorState: the compact state a monitor control reports to the station
// (IMonitor::GetCurrentState): ready, running, in error, two spare flags and
// the text that goes with them.
#pragma once

#include <afxwin.h>

class MonitorState {
public:
    MonitorState() = default;
    MonitorState(bool isReady, bool isAnyRun, bool isError, const CString& comment, bool isParam1 = false,
                  bool isParam2 = false)
        : IsReady(isReady),
          IsAnyRun(isAnyRun),
          IsError(isError),
          IsParam1(isParam1),
          IsParam2(isParam2),
          Comment(comment) {}

    // Comments compare case-sensitively: a text that changed only in case
    // is a change the station is told about.
    bool operator==(const MonitorState& other) const {
        return IsReady == other.IsReady && IsAnyRun == other.IsAnyRun && IsError == other.IsError &&
               IsParam1 == other.IsParam1 && IsParam2 == other.IsParam2 && Comment.Compare(other.Comment) == 0;
    }
    bool operator!=(const MonitorState& other) const { return !(*this == other); }

    // "No state": an error, nothing else, with the text of `stringId`
    // (found along the resource chain).
    void Reset(UINT stringId) {
        IsReady = IsAnyRun = IsParam1 = IsParam2 = false;
        IsError = true;
        if (!Comment.LoadString(stringId)) Comment.Empty();
    }

    bool IsReady = false;
    bool IsAnyRun = false;
    bool IsError = false;
    bool IsParam1 = false;
    bool IsParam2 = false;
    CString Comment;
};
