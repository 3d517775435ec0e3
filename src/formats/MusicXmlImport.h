// Import of partwise MusicXML files (".xml") into the document's empty score, and the hook that
// puts the importers of this folder in front of the document's importer chain.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/ImportOutcome.h"

class CZelDoc;

namespace formats {

// Builds the score of a partwise MusicXML file image in the document's score, which must be
// empty. A file without a partwise root or without a score-part, or one that ends inside its
// root, is refused (101) and builds nothing.
ImportOutcome ImportMusicXml(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc);

// Builds the score of a compressed MusicXML file image (".mxl", formats/MxlContainer.h) from the
// root file its container names; a container that cannot be read is refused (101) with its
// problem and builds nothing, as is a root file the MusicXML import refuses.
ImportOutcome ImportMxl(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc);

// Puts ".xml", ".musicxml", ".mxl", ".etf", ".enc" and ".mus" into the document's importers (ScoreImporter()), in
// front of those already there; a refusal writes its reason and offset into the debug log and
// into the document (lastReadReason in the program's language for the message the user reads,
// lastReadDetail in English for the tools). Start-up, the tools and the tests call it; a second
// call changes nothing.
void RegisterScoreFormats();

}  // namespace formats
