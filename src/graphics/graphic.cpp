/*
 * Supplies what picture classes share: the class test, a Draw that refuses unless overridden, and
 * file loading that goes through the virtual LoadFromStream.
 */
#include "graphics/graphic.h"

#include "platform/exception.h"
#include "platform/stream.h"

const TGraphicClass TGraphic::GraphicClass{"TGraphic", nullptr, nullptr};

bool TGraphicClass::InheritsFrom(const TGraphicClass& base) const {
  // Descriptors are compared by address, not by name, and a class counts as inheriting from
  // itself.
  for (const TGraphicClass* current = this; current != nullptr; current = current->parent)
    if (current == &base) return true;
  return false;
}

void TGraphic::Draw(TCanvas&, int, int) const {
  throw EInvalidGraphic(std::string("Cannot draw a graphic of class ") + ClassType().name);
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName);
  LoadFromStream(stream);
}
