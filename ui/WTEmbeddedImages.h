#pragma once

namespace ovk {

// Registers the zip and in-memory file-system handlers and the PNG, XPM and PCX image
// handlers, each once per process (the programs and GUI tests may call it repeatedly).
void RegisterFileSystemsAndImages();

// Puts the built-in 32 x 32 images "warning.png", "error.png" and "message.png" into the
// in-memory file system ("memory:warning.png" ...). Needs the memory handler (above).
void AddEmbeddedImages();

} // namespace ovk
