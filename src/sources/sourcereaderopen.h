#pragma once
#include "sources/sourcereader.h"
namespace velmar { std::unique_ptr<TSourceReader> OpenDbfSource(const QString& directory); std::unique_ptr<TSourceReader> OpenAccessSource(const QString& file); }
