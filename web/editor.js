// A pane that edits one file of the machine: its name, a text area with line numbers, and
// the program's messages beside the lines they concern (those for the file as a whole under
// its name). Only the lines in view are drawn, so that a file of a million rules scrolls.

const LINE_PIXELS = 18;

export class Pane {
  // `onChange` is called after every edit of the text or the name.
  constructor(title, onChange) {
    this.element = document.createElement('div');
    this.element.className = 'pane';
    this.element.innerHTML = `
      <div class="pane-head">
        <span class="pane-title"></span>
        <input class="file-name" type="text" spellcheck="false" aria-label="File name">
        <label class="button small">Open…<input type="file" hidden></label>
        <span class="line-count"></span>
      </div>
      <ul class="file-notes"></ul>
      <div class="pane-body">
        <div class="gutter" aria-hidden="true"><div class="gutter-lines"></div></div>
        <textarea spellcheck="false" wrap="off" autocomplete="off"></textarea>
        <div class="notes"><div class="note-lines"></div></div>
      </div>`;
    this.element.querySelector('.pane-title').textContent = title;
    this.nameInput = this.element.querySelector('.file-name');
    this.textarea = this.element.querySelector('textarea');
    this.textarea.setAttribute('aria-label', title);
    this.gutterLines = this.element.querySelector('.gutter-lines');
    this.noteLines = this.element.querySelector('.note-lines');
    this.fileNotes = this.element.querySelector('.file-notes');
    this.lineCount = this.element.querySelector('.line-count');
    this.notes = new Map();
    this.lines = 1;
    this.textarea.addEventListener('input', () => {
      this.countLines();
      this.draw();
      onChange();
    });
    this.nameInput.addEventListener('change', () => onChange());
    this.textarea.addEventListener('scroll', () => this.draw());
    new ResizeObserver(() => this.draw()).observe(this.textarea);
    this.element.querySelector('input[type=file]').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      if (!file) return;
      this.set(file.name, await file.text());
      event.target.value = '';
      onChange();
    });
  }

  get name() {
    return this.nameInput.value;
  }
  get text() {
    return this.textarea.value;
  }

  set(name, text) {
    this.nameInput.value = name;
    this.textarea.value = text;
    this.textarea.scrollTop = 0;
    this.countLines();
    this.setMessages([]);
  }

  // Messages: [{row, text, severity}]; row 0 is the file as a whole.
  setMessages(messages) {
    this.notes = new Map();
    this.fileNotes.replaceChildren();
    for (const message of messages) {
      if (message.row > 0) {
        const list = this.notes.get(message.row) || [];
        list.push(message);
        this.notes.set(message.row, list);
      } else {
        const item = document.createElement('li');
        item.className = noteClass(message);
        item.textContent = message.text;
        this.fileNotes.append(item);
      }
    }
    this.element.classList.toggle('has-errors', messages.some((m) => m.severity === 'FATAL ERROR'));
    this.draw();
  }

  // Line `row` (from 1) selected and in view; the file's first line for 0.
  showLine(row) {
    const text = this.textarea.value;
    let begin = 0;
    for (let k = 1; k < row && begin >= 0; ++k) begin = text.indexOf('\n', begin) + 1 || -1;
    if (begin < 0) begin = text.length;
    const end = text.indexOf('\n', begin);
    this.textarea.focus();
    this.textarea.setSelectionRange(begin, end < 0 ? text.length : end);
    this.textarea.scrollTop = Math.max(0, (Math.max(row, 1) - 3) * LINE_PIXELS);
    this.draw();
  }

  // The first line with a message, in view.
  showFirstNote() {
    const rows = [...this.notes.keys()].sort((a, b) => a - b);
    if (rows.length > 0) this.textarea.scrollTop = Math.max(0, (rows[0] - 3) * LINE_PIXELS);
  }

  countLines() {
    let lines = 1;
    const text = this.textarea.value;
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++lines;
    this.lines = lines;
    this.lineCount.textContent = `${lines} ${lines === 1 ? 'line' : 'lines'}`;
  }

  draw() {
    const lines = this.lines;
    const first = Math.floor(this.textarea.scrollTop / LINE_PIXELS);
    const shown = Math.ceil(this.textarea.clientHeight / LINE_PIXELS) + 1;
    const last = Math.min(lines, first + shown);
    const offset = `translateY(${first * LINE_PIXELS - this.textarea.scrollTop}px)`;
    const numbers = [];
    const notes = [];
    for (let row = first + 1; row <= last; ++row) {
      const here = this.notes.get(row);
      const number = document.createElement('div');
      number.textContent = row;
      const note = document.createElement('div');
      note.dataset.line = row;
      if (here) {
        number.className = 'marked';
        note.className = noteClass(here[0]);
        note.textContent = here.map((message) => message.text).join(' · ');
        note.title = note.textContent;
      }
      numbers.push(number);
      notes.push(note);
    }
    this.gutterLines.replaceChildren(...numbers);
    this.noteLines.replaceChildren(...notes);
    this.gutterLines.style.transform = offset;
    this.noteLines.style.transform = offset;
  }
}

function noteClass(message) {
  return message.severity === 'FATAL ERROR' ? 'note fatal' : 'note warning';
}
