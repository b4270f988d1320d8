/** The text after the last slash or backslash; the whole path when it holds neither. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

const SHORT_LIMIT = 40;
const SHORT_HEAD = 23;
const SHORT_TAIL = 16;

/** Long names keep their start and their end (with the extension) around an ellipsis. */
export function shortenName(name: string): string {
  // Count code points, so that a name never gets cut inside a surrogate pair.
  const chars = Array.from(name);
  if (chars.length <= SHORT_LIMIT) return name;
  return `${chars.slice(0, SHORT_HEAD).join('')}…${chars.slice(-SHORT_TAIL).join('')}`;
}

const HOME_PREFIX = /^(?:\/Users\/[^/]+|\/home\/[^/]+|[A-Z]:\\Users\\[^\\]+)(?=$|[/\\])/;

/** The folder of a path as the welcome panel shows it, with the user's home folder as "~". */
export function displayDirectory(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut <= 0) return '';
  return path.slice(0, cut).replace(HOME_PREFIX, '~');
}
