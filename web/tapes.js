// Every tape of the configuration shown, a window of its cells that follows the head: the
// symbols as the machine names them, the head's cell marked, positions under the cells.

const CELL_PIXELS = 34;
// The head stays at least this many cells from either side of the window.
const MARGIN = 3;

export class TapesView {
  constructor(element) {
    this.element = element;
    this.rows = [];
    this.symbols = [];
    new ResizeObserver(() => this.resize()).observe(element);
  }

  // A new machine: its symbols ({text, blank}) and tape count.
  setMachine(symbols, tapes) {
    this.symbols = symbols;
    this.rows = [];
    this.element.replaceChildren();
    for (let k = 0; k < tapes; ++k) {
      const row = document.createElement('div');
      row.className = 'tape';
      row.dataset.tape = k;
      const label = document.createElement('span');
      label.className = 'tape-label';
      label.textContent = `Tape#${k}`;
      const strip = document.createElement('div');
      strip.className = 'strip';
      row.append(label, strip);
      this.element.append(row);
      this.rows.push({row, strip, cells: [], start: null, width: 0});
    }
    this.resize();
  }

  resize() {
    const width = this.rows[0]?.strip.clientWidth || this.element.clientWidth - 70;
    const cells = Math.max(5, Math.floor(width / CELL_PIXELS));
    for (const row of this.rows) {
      if (row.cells.length === cells) continue;
      row.strip.replaceChildren();
      row.cells = [];
      for (let i = 0; i < cells; ++i) {
        const cell = document.createElement('span');
        cell.className = 'cell';
        cell.append(document.createElement('b'), document.createElement('small'));
        row.strip.append(cell);
        row.cells.push(cell);
      }
      row.start = null;
    }
    if (this.tapes) this.show(this.tapes);
  }

  // `tapes`: [{cells: [symbol ids], head: index among them, first: position of cells[0],
  // from: its index among the tape's cells}].
  show(tapes) {
    this.tapes = tapes;
    tapes.forEach((tape, k) => {
      const row = this.rows[k];
      if (!row) return;
      const shown = row.cells.length;
      const head = tape.first + tape.head;
      // The window moves only when the head comes near its side.
      if (row.start === null || head < row.start + MARGIN || head >= row.start + shown - MARGIN) {
        row.start = head - Math.floor(shown / 2);
      }
      row.row.dataset.head = String(tape.from + tape.head);
      for (let i = 0; i < shown; ++i) {
        const position = row.start + i;
        const index = position - tape.first;
        const inside = index >= 0 && index < tape.cells.length;
        const symbol = inside ? this.symbols[tape.cells[index]] : null;
        const cell = row.cells[i];
        cell.firstChild.textContent = symbol ? symbol.text : '';
        cell.lastChild.textContent = position % 5 === 0 ? String(position) : '';
        cell.className = 'cell' + (position === head ? ' head' : '') +
                         (!symbol || symbol.blank ? ' blank' : '') + (inside ? '' : ' outside');
      }
    });
  }
}
