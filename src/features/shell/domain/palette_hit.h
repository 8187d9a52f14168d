#pragma once

// One line of the command palette and the entity lists a search gives.

#include "core/widgets/nv_glyphs.h"

#include <QString>

#include <optional>
#include <vector>

namespace navira {

enum class PaletteHitKind { page, patient, appointment, payment };

struct PaletteHit
{
    QString key;  // unique in one view: "page:/route", "patient:<id>", …
    PaletteHitKind kind = PaletteHitKind::page;
    QString title;
    QString subtitle;
    NvGlyphId glyph = NvGlyphId::Search;
    std::optional<QString> recordId;
    std::optional<QString> route;

    bool operator==(const PaletteHit &) const = default;
};

struct PaletteEntityResults
{
    std::vector<PaletteHit> patients;
    std::vector<PaletteHit> appointments;
    std::vector<PaletteHit> payments;

    bool isEmpty() const { return patients.empty() && appointments.empty() && payments.empty(); }
    bool operator==(const PaletteEntityResults &) const = default;
};

// At most this many results of each entity kind.
inline constexpr int kPaletteHitsPerKind = 8;
// A query shorter than this (once trimmed and normalised) searches no table.
inline constexpr int kPaletteMinQueryLength = 2;

}  // namespace navira
