// The space-time diagram of a run with one configuration all along, as the engine keeps it
// (src/spacetime) and in its PNG's colours: a pixel per cell, or per few cells, of a row per
// step, or per so many steps. Dragging over it draws the region chosen larger beside it.

export class SpaceTimeView {
  constructor(canvas, zoom, info) {
    this.canvas = canvas;
    this.zoom = zoom;
    this.info = info;
    this.picture = null;
    let from = null;
    canvas.addEventListener('pointerdown', (event) => {
      if (!this.picture) return;
      from = this.pixelAt(event);
      canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointerup', (event) => {
      if (!from) return;
      const to = this.pixelAt(event);
      const region = {x: Math.min(from.x, to.x), y: Math.min(from.y, to.y),
                      width: Math.abs(to.x - from.x) + 1, height: Math.abs(to.y - from.y) + 1};
      from = null;
      // A click shows the neighbourhood of the pixel.
      if (region.width < 4 && region.height < 4) {
        const side = 64;
        region.x = Math.max(0, region.x - side / 2);
        region.y = Math.max(0, region.y - side / 2);
        region.width = region.height = side;
      }
      this.showRegion(region);
    });
  }

  clear(text) {
    this.picture = null;
    this.canvas.width = 0;
    this.canvas.height = 0;
    this.canvas.hidden = true;
    this.zoom.hidden = true;
    this.info.textContent = text;
  }

  // {width, height, stepsPerRow, rgba: ArrayBuffer of width * height * 4 bytes}.
  draw(picture) {
    this.picture = picture;
    this.canvas.hidden = false;
    this.canvas.width = picture.width;
    this.canvas.height = picture.height;
    const pixels = new ImageData(new Uint8ClampedArray(picture.rgba), picture.width, picture.height);
    this.canvas.getContext('2d').putImageData(pixels, 0, 0);
    this.zoom.hidden = true;
    const every = picture.stepsPerRow === 1 ? 'a row per step'
                                            : `a row every ${picture.stepsPerRow.toLocaleString('en-US')} steps`;
    this.info.textContent = `${picture.width} × ${picture.height} pixels, ${every}, time going down` +
                            ' · drag over it to look closer';
  }

  pixelAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) / box.width * this.canvas.width);
    const y = Math.floor((event.clientY - box.top) / box.height * this.canvas.height);
    return {x: Math.max(0, Math.min(this.canvas.width - 1, x)),
            y: Math.max(0, Math.min(this.canvas.height - 1, y))};
  }

  // The region drawn larger in the zoom canvas, cells as blocks.
  showRegion(region) {
    const width = Math.min(region.width, this.canvas.width - region.x);
    const height = Math.min(region.height, this.canvas.height - region.y);
    const scale = Math.max(1, Math.floor(Math.min(640 / width, 480 / height)));
    this.zoom.width = width * scale;
    this.zoom.height = height * scale;
    const context = this.zoom.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(this.canvas, region.x, region.y, width, height, 0, 0, width * scale, height * scale);
    this.zoom.hidden = false;
    const steps = this.picture.stepsPerRow;
    this.zoom.title = `Rows ${region.y}–${region.y + height - 1} (configurations from ` +
                      `${(region.y * steps).toLocaleString('en-US')}), columns ${region.x}–${region.x + width - 1}`;
  }
}
