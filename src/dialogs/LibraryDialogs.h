// The user libraries' dialogs that the model's libraries and the document open: start-up puts
// them in the operations the libraries name (the drum map, instrument, spacing and symbol-map
// dialogs).
#pragma once

void RegisterLibraryDialogs();
