#pragma once

// Texts that share their characters: a copy of an object mostly shares its
// texts with its source, and names and lines copied from object to object
// share their data. What is the same for such texts is told without looking
// at their characters.

#include <QString>

#include <cstdint>
#include <limits>

// Equal texts; texts that share their characters are told apart without
// comparing them.
inline bool frxSameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Sets a text field: a null text over a null one (an unused event or link
// field, the usual case) leaves the field as it is.
inline void frxAssignText(QString &field, const QString &v)
{
    if (v.isNull() && field.isNull())
        return;
    field = v;
}

// What was worked out lately from texts, by the texts' characters' address,
// for work done again and again on the same strings. Holding a text keeps its
// data from being written in place or freed, so a text with the same data and
// length is the same text. Texts over data they do not own (literals, raw
// data) and texts longer than `Longest` (not to hold much memory) are worked
// out each time. One per thread (thread_local): the held texts are not
// shared.
template <class T, qsizetype Longest = std::numeric_limits<qsizetype>::max()>
class TfrxSeenTexts
{
public:
    template <class F>
    T Get(const QString &text, F work)
    {
        TSlot &s = FSlots[(reinterpret_cast<std::uintptr_t>(text.constData()) >> 4) & 63];
        if (text.constData() == s.Text.constData() && text.size() == s.Text.size() && !s.Text.isNull())
            return s.Value;
        const T value = work(text);
        if (text.data_ptr().isMutable() && text.size() <= Longest) { // (owns its data)
            s.Text = text;
            s.Value = value;
        }
        return value;
    }

private:
    struct TSlot
    {
        QString Text;
        T Value{};
    };
    TSlot FSlots[64];
};
