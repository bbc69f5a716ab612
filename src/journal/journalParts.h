// What an entry of the journal is made of as the team's shared journal and the journal's hash
// chain see it: its parts, a record of the chain, a walk's verdict. Plain values, shared by the
// journal, its chain and the team's server.
#pragma once

#include <QString>

namespace kliro {

// The parts of a local entry sent to the team's shared journal one by one: its start, its end
// (with its differences) once the transfer ended, its reason once given.
enum class SharingPart
{
    Start,
    End,
    Reason,
};

// One record of the journal's chain: part `part` of entry `transferId`, the hash of its content
// and of the record before it. On the team's server, with the login that sent it.
struct ChainRecord
{
    qint64 number = 0;
    QString transferId;
    SharingPart part = SharingPart::Start;
    QString previous;
    QString hash;
    QString login;
};

// What a walk along a chain found: intact, broken at `record` (`message` in Russian names it
// and what is wrong), or unread (`message` says why).
struct ChainVerdict
{
    enum class State
    {
        Intact,
        Broken,
        Unread,
    };
    State state = State::Intact;
    qint64 record = 0;
    QString message;

    bool intact() const { return state == State::Intact; }
};

} // namespace kliro
