#pragma once

// The attribute text of a source object, read once into the setter calls it
// stands for.
//
// A prepared page holds each printed object as its differences from a source
// object; rebuilding a page gives every new object the source object's
// stored properties first and its differences after. Reading the source's
// text again for each of thousands of objects would redo the same work (split
// the text, look every name up, unescape and convert every value), so the
// store parses it once against a sample object and then replays the steps:
//
//   TfrxParsedProps props;
//   props.Parse(storedText, sample.get(), serializer);  // once per source object
//   props.Apply(newObject, serializer);                 // per rebuilt object
//
// Replaying gives an object exactly what reading the text would give it:
// the same setters in the same order with the same values. An attribute the
// steps cannot stand for (a value that does not convert, a sub-object that
// turns out to be of another class) is handed to the serializer as text at
// each replay, so its error line appears as reading the text would add it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct TfrxClassInfo;
struct TfrxPropInfo;
class TfrxPersistent;
class TfrxXMLSerializer;

class TfrxParsedProps
{
public:
    // Parses attribute text as the serializer writes it, for objects of
    // Sample's class. Each attribute is applied to Sample as it is parsed,
    // so that a later attribute finds the sub-objects an earlier one made.
    void Parse(const QString &Text, TfrxPersistent *Sample, TfrxXMLSerializer &S);
    // Applies the parsed attributes to Obj (an object of the class parsed
    // for), in their order; errors go to S. TextFollows: the caller sets the
    // whole text of the text object next, so the step that sets the text
    // (nothing else reads it or depends on it) is left out.
    void Apply(TfrxPersistent *Obj, TfrxXMLSerializer &S, bool TextFollows = false) const;
    // Applies the steps that give a component its place and size (Left,
    // Top, Width, Height) and nothing else: for an object that had all the
    // steps applied already and since then changed in place, size and text
    // only. False (nothing applied) unless the parsed text had all four and
    // every step is a value set (none read as text at each replay).
    bool ApplyPlace(TfrxPersistent *Obj, TfrxXMLSerializer &S) const;
    int StepCount() const { return int(FSteps.size()); }

private:
    enum class TKind : std::uint8_t { Ord, Float, Str, PropData, Text };
    struct TStep
    {
        TKind Kind = TKind::Text;
        // Object-valued properties leading to the object the value is for.
        std::vector<const TfrxPropInfo *> Path;
        const TfrxClassInfo *Target = nullptr; // the class that object had when parsed
        const TfrxPropInfo *Prop = nullptr;
        std::int64_t Ord = 0;
        double Float = 0;
        QString Str;
        QByteArray Data;
        QString Raw; // the attribute as text: " Name=\"value\""
        bool MemoText = false; // the whole text of a text object, set by its setter
        bool Place = false;    // Left, Top, Width or Height of the object itself
    };

    // The step for one attribute, or false when reading it does nothing.
    bool MakeStep(QStringView Name, const QString &Raw, TfrxPersistent *Sample, bool OldFormat, TStep &Step) const;
    static void ApplyStep(const TStep &Step, TfrxPersistent *Obj, TfrxXMLSerializer &S);

    std::vector<TStep> FSteps;
    bool FPlaceApplies = false; // ApplyPlace can stand for Apply (see there)
};
