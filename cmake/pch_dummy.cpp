// Carrier for the shared precompiled toolkit header.
