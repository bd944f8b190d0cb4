#pragma once

// Hands the web pages the application's language tables, folders and message
// boxes (ZRWebEngine::Host). Called once the language is set, before the
// first web view.
namespace WebEngineHost {
void install();
} // namespace WebEngineHost
