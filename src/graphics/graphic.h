// The abstract picture and the class references through which the picture
// container creates pictures by file extension.
#pragma once

#include <memory>
#include <string>

class TCanvas;
class TGraphic;
class TRowsWatcher;
class TStream;

// A graphic class reference: every concrete graphic class defines one static
// descriptor named GraphicClass, whose parent is its base class's descriptor.
struct TGraphicClass {
  const char* name;
  const TGraphicClass* parent;
  // Creates an empty instance; null for abstract classes.
  std::unique_ptr<TGraphic> (*create)();

  // True for this class and every class derived from base.
  bool InheritsFrom(const TGraphicClass& base) const;
};

class TGraphic {
 public:
  static const TGraphicClass GraphicClass;

  TGraphic() = default;
  virtual ~TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual const TGraphicClass& ClassType() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Reads the picture from the stream's position.
  virtual void LoadFromStream(TStream& stream) = 0;
  // Draws the picture with its top-left corner at (x, y) at its own size; a graphic
  // that cannot be drawn raises EInvalidGraphic.
  virtual void Draw(TCanvas& canvas, int x, int y) const;

  // Opens the file read-only and loads it through LoadFromStream.
  void LoadFromFile(const std::string& fileName);

  // Who is told about rows as they load; null (the default) for nobody. Readers
  // that can tell report to it; the others load as ever.
  TRowsWatcher* RowsWatcher() const { return rowsWatcher_; }
  void SetRowsWatcher(TRowsWatcher* watcher) { rowsWatcher_ = watcher; }

 private:
  TRowsWatcher* rowsWatcher_ = nullptr;
};
