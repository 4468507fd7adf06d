// Consumer mail services whose inbox the link-sent page can open.
export interface Webmail {
  labelKey: "auth.linkSent.openGmail" | "auth.linkSent.openOutlook";
  url: string;
}

const GMAIL: Webmail = { labelKey: "auth.linkSent.openGmail", url: "https://mail.google.com/mail/u/0/#inbox" };
const OUTLOOK: Webmail = { labelKey: "auth.linkSent.openOutlook", url: "https://outlook.live.com/mail/0/inbox" };

const DOMAINS: Record<string, Webmail> = {
  "gmail.com": GMAIL,
  "googlemail.com": GMAIL,
  "outlook.com": OUTLOOK,
  "hotmail.com": OUTLOOK,
  "live.com": OUTLOOK,
  "msn.com": OUTLOOK,
};

/** The web-mail service of the address's domain (after the last at sign), if it is a consumer one. */
export function webmailFor(email: string): Webmail | undefined {
  const at = email.lastIndexOf("@");
  if (at < 0) return undefined;
  return DOMAINS[email.slice(at + 1).trim().toLowerCase()];
}
