// A run's whole text output as the program writes it, kept as the blocks it came in (for
// the download, byte for byte), with what the page shows of it: its beginning and its end,
// a long trace's middle left out, and the lines that the report reads back.

// The characters shown of each end of a long output.
const SHOWN = 256 * 1024;
// Lines the report reads: messages and the lines that go on under them, a set's start, a
// verdict.
const REPORTED = /^\[ |^ {22}\S|Set# *\d+ : BEGIN|Result : Input word/;
// More report lines than any machine's files give; a runaway full trace has none.
const MOST_REPORTED_LINES = 100000;

export class RunOutput {
  constructor() {
    this.blocks = [];
    this.bytes = 0;
    // The whole text while it is short; then its first and its last SHOWN characters.
    this.text = '';
    this.head = null;
    this.tail = '';
    this.characters = 0;
    this.reported = [];
    this.partial = '';
    this.decoder = new TextDecoder();
  }

  add(bytes) {
    this.blocks.push(bytes);
    this.bytes += bytes.length;
    const text = this.decoder.decode(bytes, {stream: true});
    this.characters += text.length;
    if (this.head === null) {
      this.text += text;
      if (this.text.length > 2 * SHOWN) {
        this.head = this.text.slice(0, SHOWN);
        this.tail = this.text.slice(-SHOWN);
        this.text = '';
      }
    } else {
      this.tail = (this.tail + text).slice(-SHOWN);
    }
    this.readLines(text);
  }

  readLines(text) {
    const lines = (this.partial + text).split('\n');
    this.partial = lines.pop();
    for (const line of lines) {
      if (this.reported.length < MOST_REPORTED_LINES && REPORTED.test(line)) {
        this.reported.push(line);
      }
    }
  }

  // The lines that the report reads, the last one too when it has no end of line.
  reportLines() {
    return this.partial === '' ? this.reported.join('\n') : [...this.reported, this.partial].join('\n');
  }

  // What the page shows: the whole text, or its beginning and end.
  shown() {
    if (this.head === null) return this.text;
    const left = (this.characters - 2 * SHOWN).toLocaleString('en-US');
    return `${this.head}\n\n  [… ${left} characters more: the download holds the whole text …]\n\n${this.tail}`;
  }

  blob() {
    return new Blob(this.blocks, {type: 'text/plain'});
  }
}
