import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { defaultConfig, STANDARD_TERMS } from '../documents/documentConfig';
import { ReferenceDocument } from '../documents/ReferenceDocument';
import { sampleDocument } from './sampleDocument';

afterEach(cleanup);

describe('the sample document of the Documents panel', () => {
  it.each(['estimate', 'invoice'] as const)(
    'fills [days] for an %s, so it can be printed',
    (family) => {
      const config = {
        ...defaultConfig(),
        content: { ...defaultConfig().content, terms: [...STANDARD_TERMS] },
      };
      render(
        <ReferenceDocument
          {...sampleDocument(family, config, false, null)}
          parsedSnapshot={null}
        />,
      );
      const article = screen.getByRole('article');
      expect(article.textContent).toContain('Payment due within 30 days of invoice date.');
      expect(article.dataset.printProblem).toBeUndefined();
    },
  );
});
