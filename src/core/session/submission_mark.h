#pragma once

namespace navira {

// Marks a submission in progress for as long as it runs, however it ends: the guard of events
// that must not overlap (a second one that finds the mark set is ignored).
class SubmissionMark
{
public:
    explicit SubmissionMark(bool &inProgress) : m_inProgress(inProgress) { m_inProgress = true; }
    ~SubmissionMark() { m_inProgress = false; }
    SubmissionMark(const SubmissionMark &) = delete;
    SubmissionMark &operator=(const SubmissionMark &) = delete;

private:
    bool &m_inProgress;
};

}  // namespace navira
