// Renders the small Markdown dialect of `parseBlocks`: elements only, no HTML.
import Box from "@mui/material/Box";
import Divider from "@mui/material/Divider";
import Link from "@mui/material/Link";
import Typography from "@mui/material/Typography";
import type { ElementType, ReactNode } from "react";

import { legalHeadingStyle } from "../theme/themes";
import { parseBlocks, parseInline, type InlineNode } from "./parse-markdown";

export interface MarkdownTextProps {
  markdown: string;
  minHeadingLevel?: number;
  skipLeadingTitle?: boolean;
  /** Renders links to the application's own paths (the router's link); a plain anchor otherwise. */
  appLinkComponent?: ElementType;
}

function inline(nodes: InlineNode[], appLink: ElementType | undefined): ReactNode[] {
  return nodes.map((node, i) => {
    switch (node.kind) {
      case "text":
        return node.text;
      case "strong":
        return <strong key={i}>{inline(node.children, appLink)}</strong>;
      case "emphasis":
        return <em key={i}>{inline(node.children, appLink)}</em>;
      case "code":
        return <code key={i}>{node.text}</code>;
      case "link":
        if (node.scope === "external") {
          return (
            <Link key={i} href={node.target} target="_blank" rel="noopener noreferrer">
              {node.label}
            </Link>
          );
        }
        return appLink === undefined ? (
          <Link key={i} href={node.target}>
            {node.label}
          </Link>
        ) : (
          <Link key={i} component={appLink} to={node.target}>
            {node.label}
          </Link>
        );
    }
  });
}

export function MarkdownText({ markdown, minHeadingLevel = 3, skipLeadingTitle = false, appLinkComponent }: MarkdownTextProps) {
  const blocks = parseBlocks(markdown, minHeadingLevel, skipLeadingTitle);
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 1.5 }}>
      {blocks.map((block, i) => {
        switch (block.kind) {
          case "heading":
            return (
              <Typography key={i} variant="subtitle2" component={`h${block.level}` as ElementType} sx={legalHeadingStyle}>
                {inline(parseInline(block.text), appLinkComponent)}
              </Typography>
            );
          case "rule":
            return <Divider key={i} />;
          case "list":
            return (
              <Box key={i} component="ul" sx={{ m: 0, pl: 3 }}>
                {block.items.map((item, j) => (
                  <Typography key={j} component="li" variant="body2">
                    {inline(parseInline(item), appLinkComponent)}
                  </Typography>
                ))}
              </Box>
            );
          case "paragraph":
            return (
              <Typography key={i} variant="body2">
                {inline(parseInline(block.text), appLinkComponent)}
              </Typography>
            );
        }
      })}
    </Box>
  );
}
