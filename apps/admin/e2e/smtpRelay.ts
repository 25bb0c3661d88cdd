import type { Server, Socket } from 'node:net';
import { createServer } from 'node:net';

/** One message as the relay received it. */
export interface RelayedMessage {
  from: string;
  to: string[];
  /** The user the sender logged in as ('' without AUTH). */
  user: string;
  /** Headers and body, with the quoted-printable body decoded. */
  text: string;
}

/**
 * A company's SMTP relay as the office backend meets it: EHLO, AUTH PLAIN or
 * LOGIN against one user and password, MAIL, RCPT, DATA. Plain SMTP only,
 * which the backend allows for a relay on this machine.
 */
export class SmtpRelay {
  readonly messages: RelayedMessage[] = [];
  private server: Server | null = null;

  constructor(
    private readonly user: string,
    private readonly password: string,
  ) {}

  listen(port: number): Promise<void> {
    this.server = createServer((socket) => this.talk(socket));
    return new Promise((resolve, reject) => {
      this.server!.once('error', reject);
      this.server!.listen(port, '127.0.0.1', () => resolve());
    });
  }

  close(): Promise<void> {
    return new Promise((resolve) => (this.server ? this.server.close(() => resolve()) : resolve()));
  }

  /** Waits for the newest message to `to` received after `after` messages. */
  async next(to: string, after: number): Promise<RelayedMessage> {
    const deadline = Date.now() + 15_000;
    while (Date.now() < deadline) {
      const found = this.messages
        .slice(after)
        .reverse()
        .find((m) => m.to.includes(to.toLowerCase()));
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`The relay received no message to ${to}`);
  }

  private talk(socket: Socket): void {
    let buffer = '';
    let data: string[] | null = null;
    let user = '';
    let loginStep: 'plain' | 'user' | 'password' | null = null;
    let loginUser = '';
    let from = '';
    let to: string[] = [];
    const say = (line: string) => socket.write(`${line}\r\n`);
    const checkLogin = (name: string, password: string) => {
      if (name === this.user && password === this.password) {
        user = name;
        say('235 2.7.0 Authentication successful');
      } else {
        say('535 5.7.8 Authentication credentials invalid');
      }
    };
    say('220 relay.test ESMTP');
    socket.on('data', (chunk) => {
      buffer += chunk.toString('latin1');
      let end: number;
      while ((end = buffer.indexOf('\r\n')) >= 0) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        if (data) {
          if (line === '.') {
            this.messages.push({ from, to, user, text: decodeBody(data.join('\r\n')) });
            data = null;
            from = '';
            to = [];
            say('250 2.0.0 Queued');
          } else {
            data.push(line.startsWith('..') ? line.slice(1) : line);
          }
          continue;
        }
        if (loginStep === 'plain') {
          loginStep = null;
          const [, name, password] = Buffer.from(line, 'base64').toString('utf8').split('\0');
          checkLogin(name ?? '', password ?? '');
          continue;
        }
        if (loginStep === 'user') {
          loginUser = Buffer.from(line, 'base64').toString('utf8');
          loginStep = 'password';
          say(`334 ${Buffer.from('Password:').toString('base64')}`);
          continue;
        }
        if (loginStep === 'password') {
          loginStep = null;
          checkLogin(loginUser, Buffer.from(line, 'base64').toString('utf8'));
          continue;
        }
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === 'EHLO') {
          socket.write('250-relay.test\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n');
        } else if (verb === 'HELO') {
          say('250 relay.test');
        } else if (verb === 'AUTH') {
          const [, mechanism, initial] = line.split(' ');
          if (mechanism?.toUpperCase() === 'PLAIN' && initial) {
            const [, name, password] = Buffer.from(initial, 'base64').toString('utf8').split('\0');
            checkLogin(name ?? '', password ?? '');
          } else if (mechanism?.toUpperCase() === 'PLAIN') {
            loginStep = 'plain';
            say('334 ');
          } else if (mechanism?.toUpperCase() === 'LOGIN') {
            loginStep = 'user';
            say(`334 ${Buffer.from('Username:').toString('base64')}`);
          } else {
            say('504 5.5.4 Unrecognized authentication type');
          }
        } else if (verb === 'MAIL') {
          if (!user) say('530 5.7.0 Authentication required');
          else {
            from = /<([^>]*)>/.exec(line)?.[1] ?? '';
            say('250 2.1.0 Ok');
          }
        } else if (verb === 'RCPT') {
          to.push((/<([^>]*)>/.exec(line)?.[1] ?? '').toLowerCase());
          say('250 2.1.5 Ok');
        } else if (verb === 'DATA') {
          data = [];
          say('354 End data with <CR><LF>.<CR><LF>');
        } else if (verb === 'RSET') {
          from = '';
          to = [];
          say('250 2.0.0 Ok');
        } else if (verb === 'NOOP') {
          say('250 2.0.0 Ok');
        } else if (verb === 'QUIT') {
          say('221 2.0.0 Bye');
          socket.end();
        } else {
          say('502 5.5.2 Command not recognized');
        }
      }
    });
    socket.on('error', () => socket.destroy());
  }
}

/** The message with a quoted-printable body made plain again. */
function decodeBody(message: string): string {
  const split = message.indexOf('\r\n\r\n');
  if (split < 0) return message;
  const head = message.slice(0, split);
  let body = message.slice(split + 4);
  if (/content-transfer-encoding:\s*quoted-printable/i.test(head)) {
    body = Buffer.from(
      body
        .replace(/=\r\n/g, '')
        .replace(/=([0-9A-F]{2})/gi, (_, hex: string) => String.fromCharCode(parseInt(hex, 16))),
      'latin1',
    ).toString('utf8');
  }
  return `${head}\r\n\r\n${body}`;
}
