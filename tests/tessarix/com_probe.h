#pragma once
// An automation object of the tests' own, with the same members on every platform: on
// Windows a COM object written by hand (IDispatch and IEnumVARIANT over VARIANTs), elsewhere
// a simulated object. Tests of the dispatch, variant and collection behaviour drive it
// through the layer's interface, so both implementations are held to one behaviour.
//
//   Join(a, b[, c])        the arguments as texts, joined with "|", first argument first
//   Echo(value)            the value as given
//   Cell(row, column)      a property with arguments; reads Empty until written
//   Fill(number, text)     writes 42 and "filled" into its two by-reference arguments; True
//   Twice(number)          doubles the whole number its by-reference argument holds
//   Fail(description)      raises its own error: source "Probe", the description given
//   Count, Item(position)  a collection of "alpha", "beta", "gamma", positions from 1
//   _NewEnum               the same three names
//   Self                   the probe itself
//   Child                  a new probe
// The Windows probe also has Odd(value), which writes into its by-reference VARIANT a type no
// automation value has and answers the probe itself; Locale, the locale identifier of the call
// that reads it; and NamesAsked, how often it was asked a dispatch id (GetIDsOfNames).
#include <string>

#include "tessarix/com/dispatch.h"

namespace com_probe {

tessarix::com::DispatchPtr makeProbe();

// What went wrong with the references of the probes made since the last call (a probe still
// referenced, released more often than referenced, called after its last release); empty
// when nothing did. Forgets those probes.
std::string referenceFaults();

}  // namespace com_probe
